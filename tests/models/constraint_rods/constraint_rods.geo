bodyelement 0 = Rods
bodyelement 0 1 2
