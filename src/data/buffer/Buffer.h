// The buffer kinds on top of IBuffer.
#pragma once

#include "data/buffer/BufferBlock.h"

// Kinds 0 fixed, 1 grow, 2 wrap and 4: all behaviour is IBuffer's.
class Buffer_Standard : public IBuffer
{
  public:
    Buffer_Standard() = default;
    Buffer_Standard(int size, int kind, int alignment) : IBuffer(size, kind, alignment) {}
    Buffer_Standard(void* bytes, int size, int kind, int alignment, bool owns)
        : IBuffer(bytes, size, kind, alignment, owns)
    {
    }
};

// Kind 3: single unsigned bytes only, no alignment, no used bookkeeping.
class Buffer_Fast : public IBuffer
{
  public:
    Buffer_Fast(int size, int alignment) : IBuffer(size, eBuffer_Fast, alignment) {}
    int Write(int type, const void* value) override;
    int Read(int type, VMValue* out) override;
    void Peek(int offset, int type, VMValue* out) override;
    void Poke(int offset, int type, const void* value) override;
};

// Kind 5: grows like kind 1; 16-, 32- and 64-bit values in network byte order.
class Buffer_Network : public IBuffer
{
  public:
    Buffer_Network(int size, int alignment) : IBuffer(size, eBuffer_Network, alignment) {}
    int Write(int type, const void* value) override;
    int Read(int type, VMValue* out) override;
    void Peek(int offset, int type, VMValue* out) override;
    void Poke(int offset, int type, const void* value) override;
};
