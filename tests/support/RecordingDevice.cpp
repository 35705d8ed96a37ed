/*
 * Turns what the device is asked to do into text lines, formatted by one helper and appended in
 * call order. Nothing is rendered, but vertex buffers are real memory: creating one allocates
 * zeroed bytes, a lock hands out a pointer into them, and a draw copies the range it would use.
 * Handles come from counters that only count up, so freeing one does not make it available again.
 */
#include "support/RecordingDevice.h"

#include <cstdarg>
#include <cstdio>

void CRecordingDevice::Line(const char* fmt, ...)
{
    char text[256];
    va_list args;
    va_start(args, fmt);
    // A line is cut at 255 characters and still ends in a zero. The callers' %g keeps six
    // significant digits, so values that differ only beyond those give the same line.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    calls.emplace_back(text);
}

std::string CRecordingDevice::Listing(size_t from) const
{
    std::string s;
    // A start at or past the end gives an empty string; the last line also ends in a newline.
    for (size_t i = from; i < calls.size(); ++i)
    {
        s += calls[i];
        s += "\n";
    }
    return s;
}

bool CRecordingDevice::Reset(int width, int height, bool vsync)
{
    // Kept for BackBufferWidth and BackBufferHeight. Recorded lines, buffers and handle counters
    // survive a reset.
    m_Width = width;
    m_Height = height;
    Line("Reset %d %d %d", width, height, vsync ? 1 : 0);
    return true;
}
void CRecordingDevice::BeginScene()
{
    Line("BeginScene");
}
void CRecordingDevice::EndScene()
{
    Line("EndScene");
}
bool CRecordingDevice::Present()
{
    Line("Present");
    return true;
}
void CRecordingDevice::Clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil)
{
    Line("Clear %u 0x%08X %g %u", flags, argb, static_cast<double>(depth), stencil);
}
// The depth range is left out of the line, so a listing can't show a change in it.
void CRecordingDevice::SetViewport(int x, int y, int width, int height, float, float)
{
    Line("SetViewport %d %d %d %d", x, y, width, height);
}
void CRecordingDevice::SetTransform(int slot, const float m[16])
{
    // Only elements 0 and 5 (x and y scale in a plain 2D transform) and 12 and 13 (its
    // translation) are written; matrices that differ elsewhere give equal lines.
    Line("SetTransform %d %g %g %g %g", slot, static_cast<double>(m[0]), static_cast<double>(m[5]),
         static_cast<double>(m[12]), static_cast<double>(m[13]));
}
void CRecordingDevice::SetRenderState(int state, uint32_t value)
{
    Line("SetRenderState %d %u", state, value);
}
void CRecordingDevice::SetLight(int index, const DeviceLight& l)
{
    Line("SetLight %d type %d diffuse %g %g %g %g position %g %g %g direction %g %g %g range %g attenuation "
         "%g %g %g",
         index, l.type, double(l.diffuse[0]), double(l.diffuse[1]), double(l.diffuse[2]),
         double(l.diffuse[3]), double(l.position[0]), double(l.position[1]), double(l.position[2]),
         double(l.direction[0]), double(l.direction[1]), double(l.direction[2]), double(l.range),
         double(l.attenuation[0]), double(l.attenuation[1]), double(l.attenuation[2]));
}
void CRecordingDevice::LightEnable(int index, bool on)
{
    Line("LightEnable %d %d", index, on ? 1 : 0);
}
void CRecordingDevice::SetMaterial(const DeviceMaterial& m)
{
    Line("SetMaterial diffuse %g %g %g %g ambient %g %g %g %g emissive %g %g %g %g power %g",
         double(m.diffuse[0]), double(m.diffuse[1]), double(m.diffuse[2]), double(m.diffuse[3]),
         double(m.ambient[0]), double(m.ambient[1]), double(m.ambient[2]), double(m.ambient[3]),
         double(m.emissive[0]), double(m.emissive[1]), double(m.emissive[2]), double(m.emissive[3]),
         double(m.power));
}
void CRecordingDevice::SetSamplerState(int stage, int state, uint32_t value)
{
    Line("SetSamplerState %d %d %u", stage, state, value);
}
void CRecordingDevice::SetTextureStageState(int stage, int state, uint32_t value)
{
    Line("SetTextureStageState %d %d %u", stage, state, value);
}
DeviceTextureHandle CRecordingDevice::CreateTexture(int width, int height, DeviceFormat format,
                                                    bool renderTarget)
{
    // Recorded before the counter moves, so the first call writes "-> 1" and returns 1.
    Line("CreateTexture %d %d %u %d -> %u", width, height, static_cast<uint32_t>(format),
         renderTarget ? 1 : 0, m_NextTexture);
    return m_NextTexture++;
}
bool CRecordingDevice::UploadTexture(DeviceTextureHandle texture, int x, int y, int width, int height,
                                     const void*, int pitch)
{
    // The pixels are neither read nor kept, so a listing shows where an upload went but not what
    // it held.
    Line("UploadTexture %u %d %d %d %d %d", texture, x, y, width, height, pitch);
    return true;
}
void CRecordingDevice::FreeTexture(DeviceTextureHandle texture)
{
    Line("FreeTexture %u", texture);
}
void CRecordingDevice::SetTexture(int stage, DeviceTextureHandle texture)
{
    Line("SetTexture %d %u", stage, texture);
}
bool CRecordingDevice::SetRenderTarget(int index, DeviceTextureHandle texture)
{
    Line("SetRenderTarget %d %u", index, texture);
    return true;
}
bool CRecordingDevice::CopyRect(DeviceTextureHandle destination, int dx, int dy, DeviceTextureHandle source,
                                int sx, int sy, int width, int height)
{
    Line("CopyRect %u %d %d %u %d %d %d %d", destination, dx, dy, source, sx, sy, width, height);
    return true;
}
bool CRecordingDevice::ReadPixels(DeviceTextureHandle source, int x, int y, int width, int height,
                                  uint32_t* out)
{
    Line("ReadPixels %u %d %d %d %d", source, x, y, width, height);
    // Writes width * height packed zeros, so out must have room for them: 4 by 2 writes 8 values.
    for (int i = 0; i < width * height; ++i)
        out[i] = 0;
    return true;
}
DeviceBufferHandle CRecordingDevice::CreateVertexBuffer(uint32_t bytes, bool dynamic)
{
    Line("CreateVertexBuffer %u %d -> %u", bytes, dynamic ? 1 : 0, m_NextBuffer);
    m_Buffers[m_NextBuffer].assign(bytes, 0);
    return m_NextBuffer++;
}
void* CRecordingDevice::LockVertexBuffer(DeviceBufferHandle buffer, uint32_t offset, uint32_t bytes,
                                         uint32_t flags)
{
    Line("LockVertexBuffer %u %u %u 0x%X", buffer, offset, bytes, flags);
    auto it = m_Buffers.find(buffer);
    // The vector is not resized after creation, so the pointer stays good until FreeVertexBuffer.
    // In a buffer of 64 bytes, offset 48 with 16 bytes gives a pointer; with 20 bytes it gives
    // null, as does an unknown handle.
    return it != m_Buffers.end() && offset + bytes <= it->second.size() ? it->second.data() + offset
                                                                        : nullptr;
}
void CRecordingDevice::UnlockVertexBuffer(DeviceBufferHandle buffer)
{
    // Writes through the locked pointer are already in the buffer, so there is nothing to copy
    // back.
    Line("UnlockVertexBuffer %u", buffer);
}
void CRecordingDevice::FreeVertexBuffer(DeviceBufferHandle buffer)
{
    Line("FreeVertexBuffer %u", buffer);
    m_Buffers.erase(buffer);
}
void CRecordingDevice::DrawPrimitive(int kind, DeviceBufferHandle buffer, uint32_t byteOffset, uint32_t fvf,
                                     uint32_t stride, int primitiveCount)
{
    Line("DrawPrimitive %d %u %u 0x%X %u %d", kind, buffer, byteOffset, fvf, stride, primitiveCount);
    // Separate primitives multiply the count, while joined ones share vertices and add one or two.
    // Two primitives of kind 4 need 6 vertices, which at a stride of 24 is 144 bytes; two of kind
    // 3 need 3 vertices.
    int vertices = kind == 1                ? primitiveCount
                   : kind == 2              ? primitiveCount * 2
                   : kind == 3              ? primitiveCount + 1
                   : kind == 4              ? primitiveCount * 3
                   : kind == DPRIM_QUADLIST ? primitiveCount * 4
                                            : primitiveCount + 2;
    std::vector<uint8_t> bytes;
    auto it = m_Buffers.find(buffer);
    size_t size = static_cast<size_t>(vertices) * stride;
    if (it != m_Buffers.end() && byteOffset + size <= it->second.size())
        bytes.assign(it->second.begin() + byteOffset, it->second.begin() + byteOffset + size);
    // An unknown buffer or a range past its end still pushes an empty block, so drawn keeps step
    // with the DrawPrimitive lines. The bytes are a copy, so refilling the buffer later does not
    // change them.
    drawn.push_back(std::move(bytes));
}
