// The pool the visual blocks and their lists are allocated from (see TVBlock::operator new and
// Plix_SDK_PoolList.h). It is on in every build but the sanitizer ones, where the environment variable
// HALVO_BLOCK_POOL=1 turns it on with every freed slot poisoned, so that a use after free is caught even though
// slots are reused.
#pragma once

#include <cstddef>

namespace plix {

bool BlockPoolActive();
// Bytes the pool holds from the system, in use or free.
std::size_t BlockPoolBytesHeld();
// Gives back every slab none of whose slots is in use. Called when a layout is freed whole.
void TrimBlockPool();

}  // namespace plix
