// A device that records one line per call, so renderer tests compare listings of what
// reached the device. Textures and buffers get handles from 1; locks hand out memory
// of the recorder's own.
#pragma once

#include "render/Device.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Lets a test drive the renderer, then check calls for the order of device calls and drawn for the
// vertex data, with Forget in between to look at a later part alone. State-setting calls are only
// written down, not compared with earlier ones, so setting the same state twice shows as two
// lines. The const queries leave no line.
class CRecordingDevice final : public CDevice
{
  public:
    std::vector<std::string> calls;
    // Lines from the given one on, joined with "\n".
    std::string Listing(size_t from = 0) const;
    // The vertex bytes of every draw since the last Forget, one block per draw call.
    std::vector<std::vector<uint8_t>> drawn;
    // Both lists are emptied together so that draw lines and vertex blocks keep matching. Buffers,
    // handle counters and the back buffer size stay, so handles made earlier remain usable.
    void Forget()
    {
        calls.clear();
        drawn.clear();
    }

    const char* Name() const override { return "Recording"; }
    bool Reset(int width, int height, bool vsync) override;
    int BackBufferWidth() const override { return m_Width; }
    int BackBufferHeight() const override { return m_Height; }
    // A fixed answer, not a limit enforced here: SetRenderTarget records any index and returns
    // true.
    int MaxRenderTargets() const override { return 1; }
    void BeginScene() override;
    void EndScene() override;
    bool Present() override;
    void Clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) override;
    void SetViewport(int x, int y, int width, int height, float minZ, float maxZ) override;
    void SetTransform(int slot, const float matrix[16]) override;
    void SetRenderState(int state, uint32_t value) override;
    void SetSamplerState(int stage, int state, uint32_t value) override;
    void SetTextureStageState(int stage, int state, uint32_t value) override;
    void SetLight(int index, const DeviceLight& light) override;
    void LightEnable(int index, bool on) override;
    void SetMaterial(const DeviceMaterial& material) override;
    DeviceTextureHandle CreateTexture(int width, int height, DeviceFormat format, bool renderTarget) override;
    bool UploadTexture(DeviceTextureHandle texture, int x, int y, int width, int height, const void* pixels,
                       int pitch) override;
    void FreeTexture(DeviceTextureHandle texture) override;
    void SetTexture(int stage, DeviceTextureHandle texture) override;
    bool SetRenderTarget(int index, DeviceTextureHandle texture) override;
    bool CopyRect(DeviceTextureHandle destination, int dx, int dy, DeviceTextureHandle source, int sx, int sy,
                  int width, int height) override;
    bool ReadPixels(DeviceTextureHandle source, int x, int y, int width, int height, uint32_t* out) override;
    DeviceBufferHandle CreateVertexBuffer(uint32_t bytes, bool dynamic) override;
    void* LockVertexBuffer(DeviceBufferHandle buffer, uint32_t offset, uint32_t bytes,
                           uint32_t flags) override;
    void UnlockVertexBuffer(DeviceBufferHandle buffer) override;
    void FreeVertexBuffer(DeviceBufferHandle buffer) override;
    void DrawPrimitive(int kind, DeviceBufferHandle buffer, uint32_t byteOffset, uint32_t fvf,
                       uint32_t stride, int primitiveCount) override;

  private:
    // The attribute counts the hidden this as argument 1, so fmt is 2 and the values start at 3;
    // the compiler can then check them against the format.
    void Line(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // The size reported until the first Reset.
    int m_Width = 640, m_Height = 480;
    // Separate counters, so texture 1 and buffer 1 can exist at the same time.
    uint32_t m_NextTexture = 1, m_NextBuffer = 1;
    // Keyed by buffer handle. Each vector's length is the size given at creation, which locks and
    // draws compare their range with.
    std::map<uint32_t, std::vector<uint8_t>> m_Buffers;
};
