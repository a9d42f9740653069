/* The cube is body 0 */
bodyelement 0 = Block
bodyelement 0 1
