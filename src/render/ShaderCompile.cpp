/*
 * Turns one stage of HLSL source into GLSL 3.30 text plus tables of its constants and samplers.
 * ShaderCompile_Translate runs ToSpirv and then ToGlsl, stopping at the first that fails and
 * leaving a message in the error string. ToGlsl renames the stage's interface before it asks for
 * the text, and WrapMain then appends a new main that relies on those names. Stages are translated
 * separately, so they link only because both derive their names by the same rules. The one state
 * kept between calls is the flag that glslang is initialised.
 */
#include "render/ShaderCompile.h"

// The library is built with its HLSL front end; its header hides the HLSL options otherwise.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <cctype>
#include <cstring>

namespace
{
bool ProcessReady = false;

// Folds case because HLSL semantics ignore it: texcoord0 in one stage and TEXCOORD0 in the other
// must both become v_TEXCOORD0. Null gives an empty string.
std::string Upper(const char* text)
{
    std::string s = text != nullptr ? text : "";
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The vertex attribute slot of an input semantic, -1 for one the device does not feed.
int AttributeSlot(const std::string& semantic, const char** name)
{
    // The name is written only when a slot is found. These three match by prefix, so POSITION and
    // POSITION0 both give 0; texture coordinates match exactly, so TEXCOORD1 gives -1.
    if (semantic.rfind("POSITION", 0) == 0) return *name = "a_position", 0;
    if (semantic.rfind("COLOR", 0) == 0) return *name = "a_colour", 1;
    if (semantic.rfind("NORMAL", 0) == 0) return *name = "a_normal", 2;
    if (semantic == "TEXCOORD" || semantic == "TEXCOORD0") return *name = "a_uv", 3;
    return -1;
}

bool IsPositionSemantic(const std::string& s)
{
    return s == "POSITION" || s == "POSITION0" || s == "SV_POSITION";
}

bool ToSpirv(const char* source, bool pixel, std::vector<uint32_t>& spirv, std::string& error)
{
    // Runs on the first translation, and again on the next one if it failed. The flag has no lock.
    if (!ProcessReady) ProcessReady = glslang::InitializeProcess();
    EShLanguage stage = pixel ? EShLangFragment : EShLangVertex;
    glslang::TShader shader(stage);
    int length = static_cast<int>(std::strlen(source));
    // glslang keeps these pointers instead of copying the text, so source and length must live
    // until parse has run.
    shader.setStringsWithLengths(&source, &length, 1);
    shader.setEntryPoint("main");
    shader.setSourceEntryPoint("main");
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Makes glslang write the semantics into the SPIR-V as decorations. ToGlsl reads them back to
    // choose its names and would get empty strings without this.
    shader.setEnvTargetHlslFunctionality1();
    shader.setAutoMapLocations(true);
    shader.setAutoMapBindings(true);
    auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible |
                                             EShMsgHlslLegalization | EShMsgSpvRules | EShMsgVulkanRules);
    if (!shader.parse(GetDefaultResources(), 100, false, messages))
    {
        error = shader.getInfoLog();
        return false;
    }
    // Declared after the shader so that it is destroyed first: a linked program must go before the
    // shaders added to it.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages))
    {
        error = program.getInfoLog();
        return false;
    }
    glslang::SpvOptions options;
    options.validate = false;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &options);
    if (spirv.empty())
    {
        error = "no program";
        return false;
    }
    return true;
}

// ToGlsl registers its error string as user, so the pointer must be a std::string. A later message
// overwrites an earlier one.
void OnCrossError(void* user, const char* message)
{
    *static_cast<std::string*>(user) = message != nullptr ? message : "";
}

// Replaces the translated entry with one that runs it and then does what the fixed pipeline
// does around a vertex or pixel: the half-pixel shift of the position, the alpha test.
bool WrapMain(std::string& glsl, bool pixel, bool positionOut)
{
    // The leading newline limits the match to a main at the start of a line; the 12 characters
    // replaced below are exactly this text.
    size_t at = glsl.find("\nvoid main()");
    if (at == std::string::npos) return false;
    glsl.replace(at, 12, "\nvoid shader_main()");
    if (!pixel)
    {
        glsl += "uniform vec2 u_pixel;\nvoid main()\n{\n    shader_main();\n";
        // Without a renamed position output, gl_Position is used as shader_main left it.
        if (positionOut) glsl += "    gl_Position = o_position;\n";
        // Scaling by w cancels the later division by w: at w = 4 the position moves by 4 *
        // u_pixel, which is u_pixel again after the division, so the shift on screen does not
        // depend on depth.
        glsl += "    gl_Position.xy += u_pixel * gl_Position.w;\n}\n";
    }
    else
    {
        // Alpha is rounded to whole steps of 0..255 first, so u_alphaRef is on that scale and
        // equality can hold. An alpha of 0.5 becomes 128; against a reference of 128 it passes
        // function 7 but not 5. Function 1 discards every pixel, and values outside 1 to 7 let
        // every pixel pass.
        glsl += "uniform int u_alphaFunc;\nuniform float u_alphaRef;\nvoid main()\n{\n    shader_main();\n"
                "    float a = floor(o_colour.a * 255.0 + 0.5);\n"
                "    bool pass = u_alphaFunc == 2 ? a < u_alphaRef : u_alphaFunc == 3 ? a == u_alphaRef\n"
                "        : u_alphaFunc == 4 ? a <= u_alphaRef : u_alphaFunc == 5 ? a > u_alphaRef\n"
                "        : u_alphaFunc == 6 ? a != u_alphaRef : u_alphaFunc == 7 ? a >= u_alphaRef\n"
                "        : u_alphaFunc != 1;\n"
                "    if (!pass) discard;\n}\n";
    }
    return true;
}

bool ToGlsl(const std::vector<uint32_t>& spirv, bool pixel, ShaderStageCode& out, std::string& error)
{
    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS) return error = "translator unavailable", false;
    spvc_context_set_error_callback(context, OnCrossError, &error);
    // The variables are declared before the first goto because C++ forbids jumping over an
    // initialisation in the same scope. This flag turns true only at the last step, so any early
    // jump to done counts as a failure.
    bool ok = false;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    spvc_resources resources = nullptr;
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    bool positionOut = false;
    const char* result = nullptr;
    // The stages use different block names because GL requires same-named blocks in one program to
    // match, and the constants of the two stages need not.
    const char* block = pixel ? "_GlobalP" : "_GlobalV";
    int nextUnit = 0;
    const spvc_combined_image_sampler* combined = nullptr;
    size_t combinedCount = 0;

    if (spvc_context_parse_spirv(context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS) goto done;
    if (spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &compiler) != SPVC_SUCCESS)
        goto done;
    spvc_compiler_create_compiler_options(compiler, &options);
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_FALSE);
    spvc_compiler_install_compiler_options(compiler, options);
    // GLSL 3.30 has no separate textures and samplers, so pairs used together are merged here into
    // combined variables. The sampler loop below lists them after the plain sampled images.
    if (spvc_compiler_build_combined_image_samplers(compiler) != SPVC_SUCCESS) goto done;
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS) goto done;

    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
    for (size_t i = 0; i < count; ++i)
    {
        std::string semantic =
            Upper(spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationUserSemantic));
        const char* name = nullptr;
        int slot = pixel ? -1 : AttributeSlot(semantic, &name);
        if (!pixel && slot >= 0)
        {
            spvc_compiler_set_name(compiler, list[i].id, name);
            spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationLocation,
                                         static_cast<unsigned>(slot));
        }
        else
        {
            spvc_compiler_set_name(compiler, list[i].id, ("v_" + semantic).c_str());
            // Without a location the varying is matched by name, so this must spell it just as the
            // output loop does for the vertex stage.
            spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
        }
    }
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &count);
    for (size_t i = 0; i < count; ++i)
    {
        std::string semantic =
            Upper(spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationUserSemantic));
        if (pixel)
        {
            // The alpha test in WrapMain reads o_colour, so the first colour target must carry
            // that name.
            if (semantic == "COLOR" || semantic == "COLOR0" || semantic == "SV_TARGET" ||
                semantic == "SV_TARGET0")
                spvc_compiler_set_name(compiler, list[i].id, "o_colour");
            continue;
        }
        spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
        // Only the first position output is copied to gl_Position; a further one becomes an
        // ordinary varying.
        if (IsPositionSemantic(semantic) && !positionOut)
        {
            spvc_compiler_set_name(compiler, list[i].id, "o_position");
            positionOut = true;
        }
        else
            spvc_compiler_set_name(compiler, list[i].id, ("v_" + semantic).c_str());
    }

    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    for (size_t i = 0; i < count; ++i)
    {
        spvc_type type = spvc_compiler_get_type_handle(compiler, list[i].base_type_id);
        size_t size = 0;
        spvc_compiler_get_declared_struct_size(compiler, type, &size);
        // Only the global constants are written by the setters; a second block is not ours.
        if (i == 0)
        {
            out.blockBytes = static_cast<uint32_t>(size);
            spvc_compiler_set_name(compiler, list[i].base_type_id, block);
            spvc_compiler_set_name(compiler, list[i].id, pixel ? "_globalP" : "_globalV");
        }
        unsigned members = spvc_type_get_num_member_types(type);
        for (unsigned m = 0; i == 0 && m < members; ++m)
        {
            ShaderConstant c;
            const char* name = spvc_compiler_get_member_name(compiler, list[i].base_type_id, m);
            c.name = name != nullptr ? name : "";
            unsigned offset = 0;
            size_t bytes = 0;
            spvc_compiler_type_struct_member_offset(compiler, type, m, &offset);
            spvc_compiler_get_declared_struct_member_size(compiler, type, m, &bytes);
            spvc_type member = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(type, m));
            c.offset = offset;
            c.bytes = static_cast<uint32_t>(bytes);
            // A float3 gives columns 3 and rows 1, a float4x4 gives 4 and 4.
            c.columns = spvc_type_get_vector_size(member);
            c.rows = spvc_type_get_columns(member);
            spvc_basetype base = spvc_type_get_basetype(member);
            c.kind = base == SPVC_BASETYPE_INT32                                     ? 1
                     : base == SPVC_BASETYPE_UINT32 || base == SPVC_BASETYPE_BOOLEAN ? 2
                                                                                     : 0;
            // In std140 the elements of float a[3] each start on a 16-byte boundary, giving
            // elements 3, stride 16 and bytes 48. Without an array the stride is the whole size,
            // 64 for a float4x4.
            if (spvc_type_get_num_array_dimensions(member) > 0)
            {
                c.elements = static_cast<uint32_t>(spvc_type_get_array_dimension(member, 0));
                unsigned stride = 16;
                spvc_compiler_type_struct_member_array_stride(compiler, type, m, &stride);
                c.stride = stride;
            }
            else
                c.stride = c.bytes;
            out.constants.push_back(c);
        }
    }

    // Samplers keep the unit their register names, else the next free one in order.
    spvc_compiler_get_combined_image_samplers(compiler, &combined, &combinedCount);
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    for (size_t i = 0; i < count + combinedCount; ++i)
    {
        spvc_variable_id id = i < count ? list[i].id : combined[i - count].combined_id;
        // For a combined pair the GLSL variable is the combined one, but the source's name and
        // register belong to its sampler, so the two ids differ.
        spvc_variable_id named = i < count ? list[i].id : combined[i - count].sampler_id;
        ShaderSamplerSlot s;
        const char* name = spvc_compiler_get_name(compiler, named);
        // Copied before the rename below, which for a plain sampled image replaces this very name.
        s.name = name != nullptr ? name : "";
        s.unit = spvc_compiler_has_decoration(compiler, named, SpvDecorationBinding)
                     ? static_cast<int>(spvc_compiler_get_decoration(compiler, named, SpvDecorationBinding))
                     : nextUnit;
        // If the first sampler has binding 2 it becomes s_2 and nextUnit is 3; a second one with
        // binding 12 is out of range and takes 3.
        if (s.unit < 0 || s.unit > 7) s.unit = nextUnit;
        nextUnit = s.unit + 1;
        spvc_compiler_set_name(compiler, id, ("s_" + std::to_string(s.unit)).c_str());
        out.samplers.push_back(s);
    }

    if (spvc_compiler_compile(compiler, &result) != SPVC_SUCCESS || result == nullptr) goto done;
    // The text belongs to the context, so it must be copied before the context is destroyed.
    out.glsl = result;
    if (!WrapMain(out.glsl, pixel, positionOut))
    {
        error = "no entry point";
        goto done;
    }
    ok = true;
done:
    // The library's own message, stored by OnCrossError, takes precedence over this general one.
    if (!ok && error.empty()) error = "the shader does not translate";
    spvc_context_destroy(context);
    return ok;
}
} // namespace

bool ShaderCompile_Translate(const char* source, bool pixel, ShaderStageCode& out, std::string& error)
{
    // Clearing both lets a caller reuse its objects. After a false return out may be partly
    // filled, since the constants and samplers are gathered before the text is made.
    out = ShaderStageCode();
    error.clear();
    if (source == nullptr || source[0] == 0) return error = "empty source", false;
    std::vector<uint32_t> spirv;
    if (!ToSpirv(source, pixel, spirv, error)) return false;
    return ToGlsl(spirv, pixel, out, error);
}
