// The 3-D module's built-ins: the 3-D mode and its render settings, the 3-D primitive and
// shapes, projections, world transforms and their stack, matrices as arrays, the view
// frustum, lights and 3-D models, and two drawing switches.
#include "render/3d/Draw3D.h"
#include "render/3d/Frustum3D.h"
#include "render/Graphics.h"
#include "render/3d/Lights3D.h"
#include "render/3d/Model3D.h"
#include "base/Console.h"
#include "data/file/FilePaths.h"
#include "data/file/LoadSave.h"
#include "render/RenderState.h"
#include "render/Transform3D.h"
#include "render/DrawState.h"
#include "runtime/ArrayResult.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"

#include <iterator>

namespace
{
// ---- state and render settings ----

void F_D3dStart(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // Start and end both answer 1 whatever the mode was before; the other handlers of the state
    // table leave the result slot untouched.
    GR_3D_Set_Enabled(true);
    VMValue_SetReal(result, 1);
}
void F_D3dEnd(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    GR_3D_Set_Enabled(false);
    VMValue_SetReal(result, 1);
}
// One handler body for every on/off setting: the setter is a template argument, so each row of the
// state table that names F_Flag with another setter gets its own function with the plain handler
// signature. A setting that must do more than pass on the flag, such as lighting, needs a handler
// of its own.
template <void (*Setter)(bool)> void F_Flag(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Setter(Arg_ReadFlag(args, 0));
}
void F_D3dSetDepth(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GR_3D_Set_Depth(Arg_ReadFloat(args, 0));
}
void F_D3dSetLighting(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const bool on = Arg_ReadFlag(args, 0);
    // The switch is kept in two places, the shared light state and the renderer's setting. Both
    // must be written together, or code that reads Lights would disagree with what is drawn.
    Lights.lightingEnabled = on ? 1 : 0;
    GR_3D_Set_Lighting(on);
}
// The fog setter reads its range as signed 16-bit values: only the low bits travel.
int FogBound(const VMValue* args, int i)
{
    // The mask keeps 16 bits and the signed cast then gives the upper half of that range a
    // negative value: 1000 stays 1000, 40000 becomes -25536 and 65536 becomes 0.
    return static_cast<int16_t>(static_cast<uint16_t>(Arg_ReadInt32(args, i) & 0xFFFF));
}
void F_D3dSetFog(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GR_3D_Set_Fog(Arg_ReadFlag(args, 0), Arg_ReadColour(args, 1), FogBound(args, 2), FogBound(args, 3));
}

// ---- primitive and shapes ----

float F(const VMValue* args, int i)
{
    // Shorthand for the long argument lists below; the index is the zero-based position in the
    // script call.
    return Arg_ReadFloat(args, i);
}
void F_D3dPrimitiveBegin(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // -1 stands in for the texture argument that this script function does not have, so the
    // primitive is untextured. The kind is rounded to an integer, not cut off.
    GR_3D_Primitive_Begin(Arg_ReadRoundInt32(args, 0), -1);
}
void F_D3dPrimitiveBeginTexture(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The texture is read at full width rather than as a 32-bit integer, because it may be a
    // page-entry handle instead of a texture id.
    GR_3D_Primitive_Begin(Arg_ReadRoundInt32(args, 0), Arg_GetPtrOrInt(args, 1));
}
void F_D3dPrimitiveEnd(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    GR_3D_Primitive_End();
}
void F_D3dVertex(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    GR_3D_Vertex(F(a, 0), F(a, 1), F(a, 2));
}
void F_D3dVertexColour(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    // Colour and alpha are separate script arguments, always in this order and always last. The
    // colour goes through Arg_ReadColour rather than F, since a float holds only 24 bits of
    // precision and the conversion should be that of the other colour arguments.
    GR_3D_Vertex_Colour(F(a, 0), F(a, 1), F(a, 2), Arg_ReadColour(a, 3), F(a, 4));
}
void F_D3dVertexTexture(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    GR_3D_Vertex_Texture(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4));
}
void F_D3dVertexTextureColour(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    GR_3D_Vertex_Texture_Colour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), Arg_ReadColour(a, 5), F(a, 6));
}
void F_D3dVertexNormal(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    GR_3D_Vertex_Normal(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5));
}
void F_D3dVertexNormalColour(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    GR_3D_Vertex_Normal_Colour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Arg_ReadColour(a, 6),
                               F(a, 7));
}
void F_D3dVertexNormalTexture(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    GR_3D_Vertex_Normal_Texture(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7));
}
void F_D3dVertexNormalTextureColour(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    // The fullest vertex form: position 0 to 2, normal 3 to 5, texture coordinates 6 and 7, then
    // colour and alpha. The shorter forms keep the same order and leave groups out, which moves
    // the later indices down.
    GR_3D_Vertex_Normal_Texture_Colour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7),
                                       Arg_ReadColour(a, 8), F(a, 9));
}
void F_D3dDrawBlock(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    // The shapes share their first nine arguments: two corners in 0 to 5, the texture in 6 and the
    // two repeats in 7 and 8. What follows differs from shape to shape.
    GR_3D_Draw_Block(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Arg_GetPtrOrInt(a, 6), F(a, 7),
                     F(a, 8));
}
void F_D3dDrawCylinder(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    // Cylinder and cone add the closed flag at 9 and the number of steps at 10.
    GR_3D_Draw_Cylinder(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Arg_GetPtrOrInt(a, 6), F(a, 7),
                        F(a, 8), Arg_ReadFlag(a, 9), Arg_ReadRoundInt32(a, 10));
}
void F_D3dDrawCone(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    GR_3D_Draw_Cone(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Arg_GetPtrOrInt(a, 6), F(a, 7),
                    F(a, 8), Arg_ReadFlag(a, 9), Arg_ReadRoundInt32(a, 10));
}
void F_D3dDrawEllipsoid(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    // An ellipsoid has no closed flag, so its steps sit at 9, not at 10 as for the cylinder and
    // the cone.
    GR_3D_Draw_Ellipsoid(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Arg_GetPtrOrInt(a, 6), F(a, 7),
                         F(a, 8), Arg_ReadRoundInt32(a, 9));
}
void F_D3dDrawWall(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    GR_3D_Draw_Wall(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Arg_GetPtrOrInt(a, 6), F(a, 7),
                    F(a, 8));
}
void F_D3dDrawFloor(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    GR_3D_Draw_Floor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Arg_GetPtrOrInt(a, 6), F(a, 7),
                     F(a, 8));
}

// ---- projections, transforms and the stack ----

void F_D3dSetProjection(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    GR_3D_Set_Projection(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8));
}
void F_D3dSetProjectionExt(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    GR_3D_Set_Projection_Ext(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8),
                             F(a, 9), F(a, 10), F(a, 11), F(a, 12));
}
void F_D3dSetProjectionOrtho(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    GR_3D_Set_Projection_Ortho(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4));
}
void F_D3dSetProjectionPerspective(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    GR_3D_Set_Projection_Perspective(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4));
}
// A transform of three values (x, y, z) or of an angle alone, set or added.
template <bool Add, WorldTransform Kind>
void F_TransformXYZ(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    (Add ? GR_3D_Transform_Add : GR_3D_Transform_Set)(Kind, F(a, 0), F(a, 1), F(a, 2), 0);
}
// For rotations about a fixed axis: the kind already names the axis, so x, y and z are passed as
// zeros and the script's single argument goes into the angle slot. Add picks at compile time
// between replacing the world transform and adding to it.
template <bool Add, WorldTransform Kind>
void F_TransformAngle(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    (Add ? GR_3D_Transform_Add : GR_3D_Transform_Set)(Kind, 0, 0, 0, F(a, 0));
}
// The only transform that needs all four values, the axis in 0 to 2 and the angle in 3. The kind
// is therefore fixed here, and Add is the sole template argument.
template <bool Add> void F_TransformAxis(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    (Add ? GR_3D_Transform_Add : GR_3D_Transform_Set)(WorldTransform::RotationAxis, F(a, 0), F(a, 1), F(a, 2),
                                                      F(a, 3));
}
void F_D3dTransformSetIdentity(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    GR_3D_Transform_Set(WorldTransform::Identity, 0, 0, 0, 0);
}
void F_D3dTransformStackClear(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    GR_3D_Transform_Stack_Clear();
}
// Turns the yes or no of a stack operation into the script's 1 or 0. The operation is a template
// argument, so empty, push, pop, top and discard share this body.
template <bool (*Op)()> void F_StackOp(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, Op() ? 1 : 0);
}
// The range is half open: from is tested and to is not, so AllReals(a, 0, 3) looks at arguments 0,
// 1 and 2. An empty range passes.
bool AllReals(const VMValue* args, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (!Arg_IsKind(args, i, VALUE_REAL)) return false;
    return true;
}
void F_D3dTransformVertex(VMValue* result, CInstance*, CInstance*, int argc, VMValue* a)
{
    // The count comes before the kinds, so that the kind test does not look at arguments that were
    // not passed.
    if (argc != 3)
    {
        ReportRuntimeErrorAbort("Illegal argument count or type");
        return;
    }
    if (!AllReals(a, 0, 3))
    {
        ReportRuntimeErrorAbort("Illegal argument type");
        return;
    }
    // The transform works in place through the three pointers, so the arguments are first copied
    // into locals. The script's own values stay as they were, and the result is a new array of
    // three reals.
    float x = F(a, 0), y = F(a, 1), z = F(a, 2);
    GR_3D_Transform_Vertex(&x, &y, &z);
    const double out[3] = {x, y, z};
    MakeRealArrayResult(result, 3, out);
}

// ---- matrices and the frustum ----

void MatrixResult(VMValue* result, const float m[16])
{
    // Widened to double because the array result is built from doubles. Element i of the script
    // array is m[i], the same flat order that RowToMatrix reads back, so a matrix that is fetched
    // can be handed to matrix_set or matrix_multiply unchanged.
    double out[16];
    for (int i = 0; i < 16; ++i)
        out[i] = m[i];
    MakeRealArrayResult(result, 16, out);
}
// Row 0 of an array argument when it holds exactly 16 values, else null.
const VMValue* MatrixRow(const VMValue* args, int i)
{
    const ValueArray* array = Arg_ReadArray(args, i);
    // The order matters: rows[0] may only be looked at once the array is known to exist and to
    // have a row. Rows after the first are ignored, and a first row of 15 or 17 values is refused.
    if (array == nullptr || array->rowCount < 1 || array->rows[0].length != 16) return nullptr;
    // This points into the script's array and is no copy. The callers turn it into floats at once
    // and do not keep it.
    return array->rows[0].elements;
}
void RowToMatrix(const VMValue* row, float m[16])
{
    for (int i = 0; i < 16; ++i)
        m[i] = Arg_ReadFloat(row, i);
}
bool MatrixType(const VMValue* args, int* type)
{
    // The script's number is handed to Graphics as the matrix index without translation, so the
    // accepted range 0 to 2 has to match the numbering there. On failure the message has already
    // been given and *type is not written; callers just return.
    const int t = Arg_ReadInt32(args, 0);
    if (t < 0 || t > 2)
    {
        ReportRuntimeErrorAbort("Illegal matrix type");
        return false;
    }
    *type = t;
    return true;
}
void F_MatrixGet(VMValue* result, CInstance*, CInstance*, int argc, VMValue* a)
{
    if (argc != 1)
    {
        ReportRuntimeErrorAbort("Illegal argument count");
        return;
    }
    if (!Arg_IsKind(a, 0, VALUE_REAL))
    {
        ReportRuntimeErrorAbort("Illegal argument type");
        return;
    }
    int type;
    if (!MatrixType(a, &type)) return;
    // Filled from the renderer's current matrix, so the array is a snapshot that does not follow
    // later changes.
    float m[16];
    Graphics::GetMatrix(type, m);
    MatrixResult(result, m);
}
void F_MatrixSet(VMValue*, CInstance*, CInstance*, int argc, VMValue* a)
{
    if (argc != 2)
    {
        ReportRuntimeErrorAbort("Illegal argument count");
        return;
    }
    if (!Arg_IsKind(a, 0, VALUE_REAL) || !Arg_IsKind(a, 1, VALUE_ARRAY))
    {
        ReportRuntimeErrorAbort("Illegal argument type");
        return;
    }
    int type;
    if (!MatrixType(a, &type)) return;
    // The kind test above only shows that the argument is an array; its shape is checked here,
    // before the renderer is touched. A refused matrix leaves the current one in place.
    const VMValue* row = MatrixRow(a, 1);
    if (row == nullptr)
    {
        ReportRuntimeErrorAbort("Illegal matrix");
        return;
    }
    float m[16];
    RowToMatrix(row, m);
    Graphics::SetMatrix(type, m);
}
void F_MatrixBuild(VMValue* result, CInstance*, CInstance*, int argc, VMValue* a)
{
    if (argc != 9)
    {
        ReportRuntimeErrorAbort("Illegal argument count or type");
        return;
    }
    if (!AllReals(a, 0, 9))
    {
        ReportRuntimeErrorAbort("Illegal argument type");
        return;
    }
    float m[16];
    // Position in 0 to 2, rotations in degrees in 3 to 5, scales in 6 to 8. The matrix is only
    // returned; a script that wants to use it passes it to matrix_set.
    GR_3D_Matrix_Build(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), m);
    MatrixResult(result, m);
}
void F_MatrixMultiply(VMValue* result, CInstance*, CInstance*, int argc, VMValue* a)
{
    if (argc != 2)
    {
        ReportRuntimeErrorAbort("Illegal argument count");
        return;
    }
    if (!Arg_IsKind(a, 0, VALUE_ARRAY) || !Arg_IsKind(a, 1, VALUE_ARRAY))
    {
        ReportRuntimeErrorAbort("Illegal argument type");
        return;
    }
    // Both rows are looked up before either is judged, so one message covers a bad first or second
    // matrix.
    const VMValue* r1 = MatrixRow(a, 0);
    const VMValue* r2 = MatrixRow(a, 1);
    if (r1 == nullptr || r2 == nullptr)
    {
        ReportRuntimeErrorAbort("Illegal matrix");
        return;
    }
    float m1[16], m2[16], m[16];
    RowToMatrix(r1, m1);
    RowToMatrix(r2, m2);
    // The order of the arguments is kept, and it matters: the first matrix acts first, so swapping
    // the two generally gives another result.
    GR_3D_Matrix_Multiply(m1, m2, m);
    MatrixResult(result, m);
}
void F_FrustumBuild(VMValue*, CInstance*, CInstance*, int argc, VMValue*)
{
    if (argc != 0)
    {
        ReportRuntimeErrorAbort("Illegal argument count or type");
        return;
    }
    // Takes the view and projection matrices as they are at this moment. Scripts call it after
    // setting the camera and before testing spheres, and again whenever the camera changes.
    GR_3D_Frustum_Build();
}
void F_FrustumTestSphere(VMValue* result, CInstance*, CInstance*, int argc, VMValue* a)
{
    if (argc != 4)
    {
        ReportRuntimeErrorAbort("Illegal argument count");
        return;
    }
    if (!Arg_IsKind(a, 0, VALUE_REAL))
    {
        ReportRuntimeErrorAbort("Illegal argument type");
        return;
    }
    VMValue_SetReal(result, GR_3D_Frustum_Test_Sphere(F(a, 0), F(a, 1), F(a, 2), F(a, 3)) ? 1 : 0);
}

// ---- lights ----

void F_D3dLightDefineAmbient(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    // A value of another kind is dropped without a message, and the ambient colour stays as it
    // was.
    if (!Arg_IsKind(a, 0, VALUE_REAL)) return;
    // Read as 64 bits and then cut to the low 32, so that a colour with its top bit set survives:
    // 4294967295 does not fit a signed 32-bit integer but arrives here as 0xFFFFFFFF.
    GR_3D_Light_Set_Ambient(static_cast<uint32_t>(Arg_ReadInt64(a, 0)));
}
// The index of a light, or false after the message.
bool LightIndex(VMValue* result, const VMValue* args, int* index)
{
    // Written before the check. None of the three callers writes the result again, so a script
    // gets -1 whether or not the index was accepted.
    VMValue_SetReal(result, -1);
    const int i = Arg_ReadInt32(args, 0);
    // Eight lights, numbered from 0. Callers must not use *index after false, because it is left
    // unset.
    if (i < 0 || i > 7)
    {
        ReportRuntimeError("Light index out of range - must be between 0 and 7 (inclusive)");
        return false;
    }
    *index = i;
    return true;
}
void F_D3dLightDefineDirection(VMValue* result, CInstance*, CInstance*, int, VMValue* a)
{
    int i;
    if (!LightIndex(result, a, &i)) return;
    // Argument 0 was the index, so the direction starts at 1 and the colour follows at 4.
    GR_3D_Light_Set_Direction(i, F(a, 1), F(a, 2), F(a, 3), static_cast<uint32_t>(Arg_ReadInt64(a, 4)));
}
void F_D3dLightDefinePoint(VMValue* result, CInstance*, CInstance*, int, VMValue* a)
{
    int i;
    if (!LightIndex(result, a, &i)) return;
    // One value more than a directional light: after the position in 1 to 3 comes the fourth
    // float, which moves the colour to 5.
    GR_3D_Light_Set_Point(i, F(a, 1), F(a, 2), F(a, 3), F(a, 4), static_cast<uint32_t>(Arg_ReadInt64(a, 5)));
}
void F_D3dLightEnable(VMValue* result, CInstance*, CInstance*, int, VMValue* a)
{
    int i;
    if (!LightIndex(result, a, &i)) return;
    GR_3D_Light_Set_Enabled(i, Arg_ReadFlag(a, 1));
}

// ---- models ----

int ModelId(const VMValue* args)
{
    // The id is the first argument of every model function except create. It is rounded here and
    // not checked; whether it names a model is left to the functions that receive it.
    return Arg_ReadRoundInt32(args, 0);
}
void F_D3dModelCreate(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, GR_3D_Model_Create());
}
void F_D3dModelDestroy(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    GR_3D_Model_Destroy(ModelId(a));
}
void F_D3dModelClear(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    GR_3D_Model_Clear(ModelId(a));
}
void F_D3dModelLoad(VMValue* result, CInstance*, CInstance*, int, VMValue* a)
{
    // Three results: -1 for arguments of the wrong kind or a missing name, 0 when no file is
    // found, 1 when one is.
    VMValue_SetReal(result, -1);
    if (!Arg_IsKind(a, 0, VALUE_REAL) || !Arg_IsKind(a, 1, VALUE_STRING)) return;
    const char* name = Arg_ReadText(a, 1);
    if (name == nullptr) return;
    char path[1024] = {};
    bool found = false;
    // The save area is asked first, so a file the game has written there hides a bundled one of
    // the same name. The bundle is not tried when the save file exists but its path cannot be
    // built.
    if (LoadSave_SaveFileExists(name))
        found = LoadSave_GetSavePath(path, sizeof path, name);
    else if (LoadSave_BundleFileExists(name))
        found = LoadSave_GetBundlePath(path, sizeof path, name);
    if (!found)
    {
        VMValue_SetReal(result, 0);
        DebugConsole->Output("d3d_model_load - unable to find file %s\n", name);
        return;
    }
    // 1 reports that the file was found. It is set before the id is looked up, so an id without a
    // model also gives 1 and loads nothing.
    VMValue_SetReal(result, 1);
    if (CD3DModel* m = GR_3D_Model_Get(ModelId(a))) m->Load(path);
}
void F_D3dModelSave(VMValue* result, CInstance*, CInstance*, int, VMValue* a)
{
    // Nothing below changes this result, so it is -1 after a completed save as well.
    VMValue_SetReal(result, -1);
    if (!Arg_IsKind(a, 0, VALUE_REAL) || !Arg_IsKind(a, 1, VALUE_STRING)) return;
    const char* name = Arg_ReadText(a, 1);
    CD3DModel* m = GR_3D_Model_Get(ModelId(a));
    char path[1024] = {};
    // Tested from left to right: the name must be known to exist before it is used to build the
    // path. Any failure leaves before a directory is made.
    if (name == nullptr || m == nullptr || !LoadSave_GetSavePath(path, sizeof path, name)) return;
    // Has to come before the save, since writing a file does not create the folders on its path.
    CreateDirectoriesForFile(path);
    m->Save(path);
}
void F_D3dModelDraw(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    // The texture belongs to the draw call, not to the model: the model's shape commands carry no
    // texture, so one model can be drawn with different ones.
    GR_3D_Model_Draw(GR_3D_Model_Get(ModelId(a)), F(a, 1), F(a, 2), F(a, 3), Arg_GetPtrOrInt(a, 4));
}
// A model command of the kind from the arguments after the id: colours and steps rounded, the
// closed flag of cylinders and cones 1 or 0, every other value a float.
template <int Kind, int Values> void F_ModelCommand(VMValue*, CInstance*, CInstance*, int, VMValue* a)
{
    ModelCommand c;
    c.kind = Kind;
    // Value n comes from argument n + 1 because argument 0 is the model id. With Values 0, as for
    // the end of a primitive, the loop does not run and the command is its kind alone.
    for (int n = 0; n < Values; ++n)
    {
        // ModelCommand_IsIntegerField decides which member of the value is written, i or f.
        // Whoever reads the command must choose by the same rule, or the number is read as the
        // wrong type.
        if (!ModelCommand_IsIntegerField(Kind, n))
            c.p[n].f = Arg_ReadFloat(a, n + 1);
        else if ((Kind == 11 || Kind == 12) && n == 8)
            c.p[n].i = Arg_ReadFlag(a, n + 1) ? 1 : 0;
        else
            c.p[n].i = Arg_ReadRoundInt32(a, n + 1);
    }
    // The primitive kind is rounded like that of d3d_primitive_begin but kept as a float,
    // replacing what the loop stored: an argument of 3.6 ends up as 4.0.
    if (Kind == 0) c.p[0].f = static_cast<float>(Arg_ReadRoundInt32(a, 1));
    GR_3D_Model_Add(ModelId(a), c);
}

// ---- drawing switches ----

void F_DrawEnableAlphablend(VMValue* result, CInstance*, CInstance*, int argc, VMValue* a)
{
    // Set first so that the early returns answer 0 too; success gives the same 0.
    VMValue_SetReal(result, 0);
    if (argc != 1)
    {
        ReportRuntimeError("Illegal argument count");
        return;
    }
    if (!Arg_IsKind(a, 0, VALUE_REAL))
    {
        ReportRuntimeError("Illegal argument type: true/false expected");
        return;
    }
    // Goes through the state cache rather than straight to the device, so the cache keeps knowing
    // the current setting.
    RenderStateCache::SetRenderState(ERS_ALPHABLEND, static_cast<uint32_t>(Arg_ReadInt32(a, 0)));
}
void F_DrawTextureFlush(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // Sends what has been batched so far, so that later drawing starts a new batch.
    Graphics::FlushBatch();
    VMValue_SetReal(result, 0);
}

using W = WorldTransform;
// Each row holds the script name, the handler and the number of arguments. That number has to
// cover the highest index the handler reads: d3d_set_fog reads 0 to 3 and so has 4. The assertion
// after each table fixes its length, so adding or removing a row means changing the number there
// too.
const BuiltinRow StateRows[] = {
    {"d3d_start", F_D3dStart, 0},
    {"d3d_end", F_D3dEnd, 0},
    {"d3d_set_perspective", F_Flag<GR_3D_Set_Perspective>, 1},
    {"d3d_set_hidden", F_Flag<GR_3D_Set_Hidden>, 1},
    {"d3d_set_depth", F_D3dSetDepth, 1},
    {"d3d_set_lighting", F_D3dSetLighting, 1},
    {"d3d_set_shading", F_Flag<GR_3D_Set_Shading>, 1},
    {"d3d_set_fog", F_D3dSetFog, 4},
    {"d3d_set_culling", F_Flag<GR_3D_Set_Culling>, 1},
    {"d3d_set_zwriteenable", F_Flag<GR_3D_Set_ZWrite>, 1},
};
static_assert(std::size(StateRows) == 10);

// The color and colour spellings are separate rows with one handler, so a change to either must
// keep the argument counts equal.
const BuiltinRow PrimitiveRows[] = {
    {"d3d_primitive_begin", F_D3dPrimitiveBegin, 1},
    {"d3d_primitive_begin_texture", F_D3dPrimitiveBeginTexture, 2},
    {"d3d_primitive_end", F_D3dPrimitiveEnd, 0},
    {"d3d_vertex", F_D3dVertex, 3},
    {"d3d_vertex_color", F_D3dVertexColour, 5},
    {"d3d_vertex_colour", F_D3dVertexColour, 5},
    {"d3d_vertex_texture", F_D3dVertexTexture, 5},
    {"d3d_vertex_texture_color", F_D3dVertexTextureColour, 7},
    {"d3d_vertex_texture_colour", F_D3dVertexTextureColour, 7},
    {"d3d_vertex_normal", F_D3dVertexNormal, 6},
    {"d3d_vertex_normal_color", F_D3dVertexNormalColour, 8},
    {"d3d_vertex_normal_colour", F_D3dVertexNormalColour, 8},
    {"d3d_vertex_normal_texture", F_D3dVertexNormalTexture, 8},
    {"d3d_vertex_normal_texture_color", F_D3dVertexNormalTextureColour, 10},
    {"d3d_vertex_normal_texture_colour", F_D3dVertexNormalTextureColour, 10},
    {"d3d_draw_block", F_D3dDrawBlock, 9},
    {"d3d_draw_cylinder", F_D3dDrawCylinder, 11},
    {"d3d_draw_cone", F_D3dDrawCone, 11},
    {"d3d_draw_ellipsoid", F_D3dDrawEllipsoid, 10},
    {"d3d_draw_wall", F_D3dDrawWall, 9},
    {"d3d_draw_floor", F_D3dDrawFloor, 9},
};
static_assert(std::size(PrimitiveRows) == 21);

// The first template argument is false in the set rows, which replace the world transform, and
// true in the add rows.
const BuiltinRow TransformRows[] = {
    {"d3d_set_projection", F_D3dSetProjection, 9},
    {"d3d_set_projection_ext", F_D3dSetProjectionExt, 13},
    {"d3d_set_projection_ortho", F_D3dSetProjectionOrtho, 5},
    {"d3d_set_projection_perspective", F_D3dSetProjectionPerspective, 5},
    {"d3d_transform_set_identity", F_D3dTransformSetIdentity, 0},
    {"d3d_transform_set_translation", F_TransformXYZ<false, W::Translation>, 3},
    {"d3d_transform_set_scaling", F_TransformXYZ<false, W::Scaling>, 3},
    {"d3d_transform_set_rotation_x", F_TransformAngle<false, W::RotationX>, 1},
    {"d3d_transform_set_rotation_y", F_TransformAngle<false, W::RotationY>, 1},
    {"d3d_transform_set_rotation_z", F_TransformAngle<false, W::RotationZ>, 1},
    {"d3d_transform_set_rotation_axis", F_TransformAxis<false>, 4},
    {"d3d_transform_add_translation", F_TransformXYZ<true, W::Translation>, 3},
    {"d3d_transform_add_scaling", F_TransformXYZ<true, W::Scaling>, 3},
    {"d3d_transform_add_rotation_x", F_TransformAngle<true, W::RotationX>, 1},
    {"d3d_transform_add_rotation_y", F_TransformAngle<true, W::RotationY>, 1},
    {"d3d_transform_add_rotation_z", F_TransformAngle<true, W::RotationZ>, 1},
    {"d3d_transform_add_rotation_axis", F_TransformAxis<true>, 4},
    {"d3d_transform_stack_clear", F_D3dTransformStackClear, 0},
    {"d3d_transform_stack_empty", F_StackOp<GR_3D_Transform_Stack_Empty>, 0},
    {"d3d_transform_stack_push", F_StackOp<GR_3D_Transform_Stack_Push>, 0},
    {"d3d_transform_stack_pop", F_StackOp<GR_3D_Transform_Stack_Pop>, 0},
    {"d3d_transform_stack_top", F_StackOp<GR_3D_Transform_Stack_Top>, 0},
    {"d3d_transform_stack_discard", F_StackOp<GR_3D_Transform_Stack_Discard>, 0},
    {"d3d_transform_vertex", F_D3dTransformVertex, 3},
};
static_assert(std::size(TransformRows) == 24);

const BuiltinRow MatrixRows[] = {
    {"matrix_get", F_MatrixGet, 1},       {"matrix_set", F_MatrixSet, 2},
    {"matrix_build", F_MatrixBuild, 9},   {"matrix_multiply", F_MatrixMultiply, 2},
    {"frustum_build", F_FrustumBuild, 0}, {"frustum_test_sphere", F_FrustumTestSphere, 4},
};
static_assert(std::size(MatrixRows) == 6);

const BuiltinRow LightRows[] = {
    {"d3d_light_define_ambient", F_D3dLightDefineAmbient, 1},
    {"d3d_light_define_direction", F_D3dLightDefineDirection, 5},
    {"d3d_light_define_point", F_D3dLightDefinePoint, 6},
    {"d3d_light_enable", F_D3dLightEnable, 2},
};
static_assert(std::size(LightRows) == 4);

// F_ModelCommand takes the command kind and the number of values after the id, so the argument
// count is always one more: a cylinder is kind 11 with 10 values and takes 11 arguments. The ten
// are the two corners, the two repeats, the closed flag and the steps.
const BuiltinRow ModelRows[] = {
    {"d3d_model_create", F_D3dModelCreate, 0},
    {"d3d_model_destroy", F_D3dModelDestroy, 1},
    {"d3d_model_clear", F_D3dModelClear, 1},
    {"d3d_model_load", F_D3dModelLoad, 2},
    {"d3d_model_save", F_D3dModelSave, 2},
    {"d3d_model_draw", F_D3dModelDraw, 5},
    {"d3d_model_primitive_begin", F_ModelCommand<0, 1>, 2},
    {"d3d_model_primitive_end", F_ModelCommand<1, 0>, 1},
    {"d3d_model_vertex", F_ModelCommand<2, 3>, 4},
    {"d3d_model_vertex_color", F_ModelCommand<3, 5>, 6},
    {"d3d_model_vertex_colour", F_ModelCommand<3, 5>, 6},
    {"d3d_model_vertex_texture", F_ModelCommand<4, 5>, 6},
    {"d3d_model_vertex_texture_color", F_ModelCommand<5, 7>, 8},
    {"d3d_model_vertex_texture_colour", F_ModelCommand<5, 7>, 8},
    {"d3d_model_vertex_normal", F_ModelCommand<6, 6>, 7},
    {"d3d_model_vertex_normal_color", F_ModelCommand<7, 8>, 9},
    {"d3d_model_vertex_normal_texture", F_ModelCommand<8, 8>, 9},
    {"d3d_model_vertex_normal_texture_color", F_ModelCommand<9, 10>, 11},
    {"d3d_model_vertex_normal_texture_colour", F_ModelCommand<9, 10>, 11},
    {"d3d_model_block", F_ModelCommand<10, 8>, 9},
    {"d3d_model_cylinder", F_ModelCommand<11, 10>, 11},
    {"d3d_model_cone", F_ModelCommand<12, 10>, 11},
    {"d3d_model_ellipsoid", F_ModelCommand<13, 9>, 10},
    {"d3d_model_wall", F_ModelCommand<14, 8>, 9},
    {"d3d_model_floor", F_ModelCommand<15, 8>, 9},
};
static_assert(std::size(ModelRows) == 25);

// The first two names lead to the same handler, so either one sets the same state.
const BuiltinRow SwitchRows[] = {
    {"Quib_EnableAlphaBlend", F_DrawEnableAlphablend, 1},
    {"draw_enable_alphablend", F_DrawEnableAlphablend, 1},
    {"draw_texture_flush", F_DrawTextureFlush, 0},
};
static_assert(std::size(SwitchRows) == 3);
} // namespace

// The 3-D module ("3D.." in the module table).
void Function_3D_Init()
{
    // A table takes effect only through its call here; a new table needs its own line.
    BuiltinFunction_RegisterRows(StateRows);
    BuiltinFunction_RegisterRows(PrimitiveRows);
    BuiltinFunction_RegisterRows(TransformRows);
    BuiltinFunction_RegisterRows(MatrixRows);
    BuiltinFunction_RegisterRows(LightRows);
    BuiltinFunction_RegisterRows(ModelRows);
    BuiltinFunction_RegisterRows(SwitchRows);
}
