// Placeholder for the prefetch reset of results/seams.h.
#include "results/seams.h"

void clearPrefetchFlags(STMT*) {}
