#pragma once

#include <cstddef>
#include <memory>
#include <new>

// A buffer for a decoder to write into, left uninitialised: the memory of
// a large one is taken from the system page by page as the decoder writes
// it, so what it costs follows what the file's data fills, not the size its
// header claims (zeroing it would take it all at once). Null when even the
// address space cannot be had.
template<typename T>
std::unique_ptr<T[]> lazyBuffer(std::size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}
