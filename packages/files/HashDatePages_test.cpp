#include "packages/files/HashDatePages.h"
