#pragma once

namespace kivo {

// The heap of a program that runs for days and handles feeds of megabytes in
// bursts, one refresh after another.
namespace HeapUse {

// Blocks of a quarter of a megabyte and more (a feed's body, the text read
// from it) get pages of their own, which go back to the system when the block
// is freed. glibc would otherwise take the size of the first such block freed
// as its new threshold and put later ones among the small blocks of its heaps,
// where they leave holes that the heaps keep. Once per process; later calls
// do nothing.
void keepLargeBlocksApart();

// Gives the free pages inside every heap back to the system. On a large heap
// this takes milliseconds: call it on a worker, not on the window's thread.
void giveBackFreePages();

} // namespace HeapUse
} // namespace kivo
