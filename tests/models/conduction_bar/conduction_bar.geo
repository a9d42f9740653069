/* The bar is body 0 */
bodyelement 0 = Bar
bodyelement 0 1 2 3 4
