// The shared test helpers under their former name, for the tests that still include it.
#pragma once

#include "test_support.h"
