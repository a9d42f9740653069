/* The beam is body 0 */
bodyelement 0 = Beam
bodyelement 0 1 2 3 4 5 6 7 8 9 10
