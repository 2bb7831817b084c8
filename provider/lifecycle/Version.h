// Macros, because the resource compiler reads this file too.
#pragma once

#define QZ_VERSION_NUMBERS 6, 0, 0, 362
#define QZ_VERSION_TEXT "6.0.0.362"
