// 3-D models: lists of drawing commands that a game builds once, saves to and loads from a
// text file, and draws at a position with a texture. The first draw with a texture replays the
// commands through the 3-D primitive into a recorder, which keeps them as point, line and
// triangle lists in static device vertex buffers; later draws with that texture only draw the
// buffers. Main thread only.
//
// A model file is read whole and checked before anything is kept: a first line other than
// "100", fewer command lines than the count, or a line whose eleven numbers do not all parse
// leaves the model empty. Saving writes a fresh file and renames it over the old one, so a
// failed save never leaves half a model behind.
#pragma once

#include "render/Device.h"
#include "render/3d/Draw3D.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TextureRecord;

// Kind and ten values, each a float or (the fields IsIntegerField names) a 32-bit integer.
struct ModelCommand
{
    int32_t kind = 0;
    union Value
    {
        float f;
        int32_t i;
    } p[10] = {};
};
static_assert(sizeof(ModelCommand) == 44);
// Whether value n of a command of the kind holds an integer (colours, closed, steps).
bool ModelCommand_IsIntegerField(int kind, int n);

class CGraphicsRecorder final : public CPrimitiveSink
{
  public:
    CGraphicsRecorder(int64_t textureKey, TextureRecord* texture, uint32_t colourStamp);
    ~CGraphicsRecorder();
    CGraphicsRecorder(const CGraphicsRecorder&) = delete;
    CGraphicsRecorder& operator=(const CGraphicsRecorder&) = delete;

    void Record(int kind, int count, const Vertex3D* vertices) override;
    void Recolour(uint32_t colour);
    void Draw(float x, float y, float z);
    void ReleaseBuffers();

    int64_t TextureKey() const { return m_TextureKey; }
    uint32_t ColourStamp() const { return m_ColourStamp; }
    void SetColourStamp(uint32_t stamp) { m_ColourStamp = stamp; }
    // The vertices of the triangle, line and point lists.
    const std::vector<Vertex3D>& Triangles() const { return m_Lists[0].vertices; }
    const std::vector<Vertex3D>& Lines() const { return m_Lists[1].vertices; }
    const std::vector<Vertex3D>& Points() const { return m_Lists[2].vertices; }

  private:
    struct List
    {
        std::vector<Vertex3D> vertices;
        DeviceBufferHandle buffer = 0;
        CDevice* device = nullptr; // the device the buffer belongs to
    };
    void Append(int list, const Vertex3D* v, int count);

    int64_t m_TextureKey;
    TextureRecord* m_Texture;
    uint32_t m_ColourStamp;
    List m_Lists[3]; // triangles, lines, points
};

class CD3DModel
{
  public:
    void Clear();
    void AddCommand(const ModelCommand& command);
    // False when the file could not be written.
    bool Save(const char* path) const;
    // False (and an empty model) when the file cannot be read or is damaged.
    bool Load(const char* path);
    // Load from the bytes of a file.
    bool LoadFrom(const char* text, size_t size);
    void Draw(float x, float y, float z, int64_t texture);
    void ReleaseBuffers();

    const std::vector<ModelCommand>& Commands() const { return m_Commands; }
    int RecorderCount() const { return static_cast<int>(m_Recorders.size()); }
    const CGraphicsRecorder* Recorder(int i) const { return m_Recorders[static_cast<size_t>(i)].get(); }

  private:
    std::vector<ModelCommand> m_Commands;
    std::vector<std::unique_ptr<CGraphicsRecorder>> m_Recorders;
};

// The model table; ids index it. Every operation with an id that names no model does nothing.
int GR_3D_Model_Create();
void GR_3D_Model_Destroy(int id);
void GR_3D_Model_Clear(int id);
CD3DModel* GR_3D_Model_Get(int id);
void GR_3D_Model_Add(int id, const ModelCommand& command);
void GR_3D_Model_Draw(CD3DModel* model, float x, float y, float z, int64_t texture);
// Releases every model's device buffers (before the device goes; the next draw rebuilds them).
void GR_3D_Model_Release_Buffers();
// Frees every model (the end of a run and tests).
void GR_3D_Model_Free_All();
