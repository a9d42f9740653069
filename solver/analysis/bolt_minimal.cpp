// MINIMAL bolt merge until the bolt-connection work lands (that work replaces this file):
// models are read without bolts.
#include "analysis/bolt.h"

void ResMergeBoltModelFiles() {}
