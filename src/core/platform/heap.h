#pragma once

namespace kivo {

// Sets up the C library's heap for a program that runs all day and reads
// large feeds on worker threads: few heap arenas, so that what one thread
// freed serves the next, and large buffers in memory of their own, which
// goes back to the system as soon as they are freed. Call it first in main().
void tuneHeap();

} // namespace kivo
