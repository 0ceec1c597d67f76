#pragma once

// The library is built with hidden visibility; only what carries this mark is exported.
#define NERTC_API __attribute__((visibility("default")))
