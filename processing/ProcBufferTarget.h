// What a processing object offers the pages for buffers a script cannot pass (a number is no
// address): the object keeps the bytes for every later run. The image-operation objects
// implement it; the pages find it on the object they created. User-interface thread.
#pragma once

#include <cstdint>
#include <vector>

class IProcBufferTarget
{
public:
    // False when the library refused the id.
    virtual bool SetBuffer(int32_t id, std::vector<uint8_t> bytes) = 0;

protected:
    ~IProcBufferTarget() = default;
};
