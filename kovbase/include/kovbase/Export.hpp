#pragma once

// Marks a declaration as part of the interface a host sees when it loads a
// logic's shared object. Everything else is built with hidden visibility.
#define KOVBASE_EXPORT __attribute__((visibility("default")))
