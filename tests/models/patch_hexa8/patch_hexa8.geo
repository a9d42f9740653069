/* The patch is body 0 */
bodyelement 0 = Patch
bodyelement 0 1 2 3 4 5 6 7
