/*
 * Exercises how a DirectX canvas over a recording device turns draw calls into locks of shared
 * vertex and index rings, recorded draws and texture uploads. A fixture starts a recording runtime
 * and a 64 by 48 window canvas inside an open frame. Small helpers build coloured vertices,
 * cycling indices and mesh data. Tests then read lock calls by their recorded text, ring positions
 * in bytes, the vertices of each recorded draw, and the texture a canvas keeps for a bitmap. That
 * texture's upload count shows whether pixels went up whole, in parts or not at all.
 */
#include "backends/DirectXModule.h"
#include "backends/ThvDirectXCanvas.h"
#include "scene3d/ThvBitmap.h"
#include "scene3d/ThvBitmapRect.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvMeshData.h"

#include "tests/backends/BackendTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace backendtest;

namespace {

// Geometry through the rings, and materials and textures, over the recording device.
class DirectXDrawTest : public ::testing::Test {
protected:
    // Every test starts inside a frame with default recording options; a test that needs other
    // options calls Begin again.
    void SetUp() override { Begin({}); }

    // Clearing the call and draw logs after BeginFrame leaves only the test's own calls, so the
    // first lock or draw a test looks up is its own. Calling this again replaces the runtime and
    // canvas the fixture holds.
    void Begin(RecordingOptions options)
    {
        m_runtime = StartRecording(std::move(options));
        m_canvas = MakeWindowCanvas(64, 48);
        ASSERT_TRUE(BeginFrame(*m_canvas, 0xFF000000));
        Log().ClearCalls();
        Log().ClearDraws();
    }

    Recorder& Log() { return m_runtime->GetRecorder(); }
    ThvDirectXCanvas& Canvas() { return *m_canvas; }
    RecordingDevice& Device() { return Recording(*m_canvas); }

    // Declared before the runtime and canvas, so by the language's rule it is built before them
    // and destroyed after them.
    ModuleGuard m_guard;
    std::shared_ptr<RecordingRuntime> m_runtime;
    CanvasPtr m_canvas;
};

// Positions cycle through x = i % 7 and y = i % 5 so the vertices differ, while all share one
// colour, opaque white unless given.
std::vector<ThvColorVertex> Triangles(size_t vertexCount, uint32_t color = 0xFFFFFFFF)
{
    std::vector<ThvColorVertex> vertices(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i)
        vertices[i]
            = hvColorVertex(static_cast<float>(i % 7), static_cast<float>(i % 5), 0, 0, 0, -1, color, 0, 0);
    return vertices;
}

// Indices cycle over the first min(vertexCount, 3) vertices, so they never point past the vertices
// given: 3 vertices give 0,1,2,0,1,2 and so on. A vertex count of 0 clamps to 1, giving all zeros
// and avoiding a modulo by zero.
std::vector<uint16_t> Indices(size_t count, size_t vertexCount)
{
    std::vector<uint16_t> indices(count);
    for (size_t i = 0; i < count; ++i)
        indices[i] = static_cast<uint16_t>(i % std::clamp<size_t>(vertexCount, 1, 3));
    return indices;
}

// Every vertex is the same textured copy, so only the counts vary between calls; indices come from
// Indices with the same vertex count.
void FillMeshData(ThvMeshData& mesh, size_t vertexCount, size_t indexCount)
{
    mesh.Vertices().assign(vertexCount, hvTexVertexNormal(0.5f, 0.25f, 0, 0, -1, 0, 0.5f, 0.5f));
    mesh.Indices() = Indices(indexCount, vertexCount);
}

// W is 0 because the difference of two points is a direction.
ThvVector Sub(const ThvVector& a, const ThvVector& b)
{
    return { a.X - b.X, a.Y - b.Y, a.Z - b.Z, 0 };
}

} // namespace

TEST_F(DirectXDrawTest, RingsWrapOnlyWhenTheNextCallDoesNotFit)
{
    // A call that ends exactly at the vertex ring's end still fits behind what came before.
    Canvas().FillTriangles(Triangles(65535), Indices(3, 3), 1);
    // The 65535 vertices of 36 bytes fill the vertex ring exactly, 2359260 bytes from offset 0,
    // with D3DLOCK_NOOVERWRITE (0x1000). This two-vertex line no longer fits, so the ring starts
    // over at 0 with D3DLOCK_DISCARD (0x2000).
    Canvas().DrawLine({ 0, 0, 0, 1 }, { 1, 1, 1, 1 }, 1);
    const std::vector<std::string> vertexLocks = CallsWith(Log(), "VertexBuffer1.Lock(");
    ASSERT_EQ(vertexLocks.size(), 2u);
    EXPECT_EQ(vertexLocks[0], "VertexBuffer1.Lock(0, 2359260, 0x1000)");
    EXPECT_EQ(vertexLocks[1], "VertexBuffer1.Lock(0, 72, 0x2000)");
    // The index ring wraps on its own account: it still had room.
    const std::vector<std::string> indexLocks = CallsWith(Log(), "IndexBuffer1.Lock(");
    ASSERT_EQ(indexLocks.size(), 2u);
    // The triangles took index bytes 0 to 6, so the line's two 16-bit indices go at byte 6 with
    // no-overwrite, leaving the index position at 10.
    EXPECT_EQ(indexLocks[1], "IndexBuffer1.Lock(6, 4, 0x1000)");
    // Positions count bytes: two line vertices of 36 bytes give 72.
    EXPECT_EQ(Canvas().GetVertexPos(), 72u);
    EXPECT_EQ(Canvas().GetIndexPos(), 10u);

    Log().ClearCalls();
    // The 131065 indices of 2 bytes each start at byte 10 and end at 262140 bytes, which fills the
    // 131070-index ring exactly. The three vertices take bytes 72 to 180 of the vertex ring.
    Canvas().FillTriangles(Triangles(3), Indices(131070 - 5, 3), 1);
    Canvas().DrawLine({ 0, 0, 0, 1 }, { 1, 1, 1, 1 }, 1);
    const std::vector<std::string> indexWrap = CallsWith(Log(), "IndexBuffer1.Lock(");
    ASSERT_EQ(indexWrap.size(), 2u);
    // This time the index ring is full and wraps with a discard, while the vertex ring still has
    // room, so its lock stays at byte 180 with no-overwrite.
    EXPECT_EQ(indexWrap[0], "IndexBuffer1.Lock(10, 262130, 0x1000)");
    EXPECT_EQ(indexWrap[1], "IndexBuffer1.Lock(0, 4, 0x2000)");
    EXPECT_EQ(CallsWith(Log(), "VertexBuffer1.Lock(")[1], "VertexBuffer1.Lock(180, 72, 0x1000)");

    // Every draw names its own place in the rings.
    const RecordedDraw& line = Log().Draws().back();
    // The base vertex is the byte position divided by the stride, 180 / 36 = 5; the wrapped index
    // ring gives start index 0.
    EXPECT_EQ(line.BaseVertexIndex, 5);
    EXPECT_EQ(line.StartIndex, 0u);
    EXPECT_EQ(line.Type, D3DPT_LINELIST);
    // 0x152 combines D3DFVF_XYZ, D3DFVF_NORMAL, D3DFVF_DIFFUSE and D3DFVF_TEX1, which makes the
    // 36-byte stride: 24 bytes of position and normal, 4 of colour and 8 of texture coordinates.
    EXPECT_EQ(line.Fvf, 0x152u);
    EXPECT_EQ(line.Stride, 36u);
}

TEST_F(DirectXDrawTest, GeometryLargerThanARingIsNotDrawnAtAll)
{
    // Each case feeds the same counts to a mesh and to plain triangles, and both must be drawn or
    // neither.
    struct Case {
        const char* name;
        size_t vertices;
        size_t indices;
        bool drawn;
    };
    // Each limit is one ring: 65535 vertices or 131070 indices fit, one more of either does not,
    // and empty vertices or indices draw nothing.
    const Case cases[] = {
        { "a full vertex ring", 65535, 3, true },
        { "one vertex more", 65536, 3, false },
        { "a full index ring", 3, 131070, true },
        { "one index more", 3, 131071, false },
        { "no vertices", 0, 3, false },
        { "no indices", 3, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThvMeshData mesh;
        FillMeshData(mesh, c.vertices, c.indices);
        const size_t before = Log().Draws().size();
        const uint32_t vertexPos = Canvas().GetVertexPos();
        // FillMesh and FillTriangles both run, so the expected count is two draws or none.
        Canvas().FillMesh({ 0, 0, 0, 1 }, { 1, 1, 1, 1 }, mesh, 1);
        Canvas().FillTriangles(Triangles(c.vertices), Indices(c.indices, c.vertices), 1);
        EXPECT_EQ(Log().Draws().size(), before + (c.drawn ? 2 : 0));
        if (!c.drawn) {
            // A refused call locks nothing, so the vertex position stays where the previous case
            // left it.
            EXPECT_EQ(Canvas().GetVertexPos(), vertexPos);
        }
        if (c.drawn) {
            // The last draw is the FillTriangles one: 3 indices give one primitive, and 131070
            // give 43690.
            EXPECT_EQ(Log().Draws().back().PrimitiveCount, c.indices / 3);
            EXPECT_EQ(Log().Draws().back().NumVertices, c.vertices);
        }
    }
}

TEST_F(DirectXDrawTest, AFailedLockDrawsNothingAndLeavesTheRingsUsable)
{
    // Each buffer's lock is made to fail in turn, with the same cube drawn before and after.
    for (const char* failing : { "VertexBuffer1.Lock", "IndexBuffer1.Lock" }) {
        SCOPED_TRACE(failing);
        Canvas().FillCube({ 0, 0, 0, 1 }, { 1, 1, 1, 1 }, 1);
        const uint32_t vertexPos = Canvas().GetVertexPos();
        const uint32_t indexPos = Canvas().GetIndexPos();
        const size_t draws = Log().Draws().size();
        // The scripted answer makes the next lock of that buffer return D3DERR_INVALIDCALL. The
        // cube whose lock fails must neither draw nor move either ring position.
        Log().Script(failing, { D3DERR_INVALIDCALL });
        Canvas().FillCube({ 0, 0, 0, 1 }, { 1, 1, 1, 1 }, 1);
        EXPECT_EQ(Log().Draws().size(), draws);
        EXPECT_EQ(Canvas().GetVertexPos(), vertexPos);
        EXPECT_EQ(Canvas().GetIndexPos(), indexPos);
        // Nothing is left locked: the next call draws.
        Canvas().FillCube({ 0, 0, 0, 1 }, { 1, 1, 1, 1 }, 1);
        EXPECT_EQ(Log().Draws().size(), draws + 1);
    }
}

TEST_F(DirectXDrawTest, MeshVerticesSnapToPixelsOnlyInScreenProjection)
{
    struct Case {
        const char* name;
        ThvRenderState projection;
        float x, y;
        float expectedX, expectedY;
    };
    // Under screen projection the expected coordinate is the value truncated toward zero, minus a
    // half: 10.7 gives 10 - 0.5 = 9.5, -10.7 gives -10.5 and -0.2 gives -0.5. Camera projection
    // keeps 10.7 and 3.2 as they are.
    const Case cases[] = {
        { "screen, positive", hvStateScreenProjection, 10.7f, 3.2f, 9.5f, 2.5f },
        { "screen, negative", hvStateScreenProjection, -10.7f, -0.2f, -10.5f, -0.5f },
        { "camera", hvStateCameraProjection, 10.7f, 3.2f, 10.7f, 3.2f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas().SetState(c.projection);
        ThvMeshData mesh;
        // The first vertex holds half the wanted position, so size 2 brings x and y back to the
        // case's values, and Z becomes 0.25 × 2 + 7 = 7.5. The other two vertices only complete
        // the triangle.
        mesh.Vertices() = { hvTexVertexNormal(c.x / 2, c.y / 2, 0.25f, 0, 0, 2, 0.1f, 0.9f),
            hvTexVertexNormal(0, 0, 0, 0, 0, 1, 0, 0), hvTexVertexNormal(1, 1, 0, 0, 0, 1, 0, 0) };
        mesh.Indices() = { 0, 1, 2 };
        // Size 2 doubles the unit vertex; the normal keeps its length.
        Canvas().FillMesh({ 0, 0, 7, 1 }, { 2, 2, 2, 1 }, mesh, 1);
        // Vertex 0 of the last draw is the first mesh vertex, whichever projection the case set.
        const RecordedVertex v = Log().Draws().back().Vertex(0);
        EXPECT_FLOAT_EQ(v.X, c.expectedX);
        EXPECT_FLOAT_EQ(v.Y, c.expectedY);
        EXPECT_FLOAT_EQ(v.Z, 7.5f);
        EXPECT_FLOAT_EQ(v.NZ, 2);
        EXPECT_FLOAT_EQ(v.U, 0.1f);
        EXPECT_FLOAT_EQ(v.V, 0.9f);
    }
}

TEST_F(DirectXDrawTest, CubeFacesWindClockwiseFromOutsideWithAreaNormals)
{
    // The size is the box's full extent: half-extents 1, 1.5 and 2.5 around (1, -2, 3) make the
    // box span X 0..2, Y -3.5..-0.5 and Z 0.5..5.5.
    const ThvVector center { 1, -2, 3, 1 };
    Canvas().FillCube(center, { 2, 3, 5, 1 }, 1);
    ASSERT_EQ(Log().Draws().size(), 1u);
    const RecordedDraw& draw = Log().Draws()[0];
    // Six faces of four vertices and two triangles each make 24 vertices, 12 primitives and 36
    // indices.
    ASSERT_EQ(draw.PrimitiveCount, 12u);
    ASSERT_EQ(draw.Indices.size(), 36u);
    // Face areas follow from the 2 × 3 × 5 size: faces 0 and 3 span X and Z (2 × 5 = 10), faces 1
    // and 2 span Y and Z (15), and faces 4 and 5 span X and Y (6).
    const float areas[6] = { 10, 15, 15, 10, 6, 6 };
    for (uint32_t f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        const uint32_t b = 4 * f;
        // Each quad b..b+3 splits into the triangles (b, b+1, b+3) and (b+3, b+1, b+2), which
        // share the diagonal from b+1 to b+3.
        EXPECT_EQ(std::vector<uint32_t>(draw.Indices.begin() + 6 * f, draw.Indices.begin() + 6 * f + 6),
            (std::vector<uint32_t> { b, b + 1, b + 3, b + 3, b + 1, b + 2 }));
        ThvVector corner[4];
        ThvVector faceCenter {};
        for (uint32_t c = 0; c < 4; ++c) {
            const RecordedVertex v = draw.Vertex(b + c);
            corner[c] = { v.X, v.Y, v.Z, 1 };
            faceCenter = { faceCenter.X + v.X / 4, faceCenter.Y + v.Y / 4, faceCenter.Z + v.Z / 4, 1 };
            // Texture coordinates run (0,0), (1,0), (1,1), (0,1) around every face.
            const float u[4] = { 0, 1, 1, 0 }, t[4] = { 0, 0, 1, 1 };
            EXPECT_EQ(v.U, u[c]);
            EXPECT_EQ(v.V, t[c]);
        }
        const RecordedVertex first = draw.Vertex(b);
        const ThvVector normal { first.NX, first.NY, first.NZ, 0 };
        // The normal is the negated cross product of the first two edges: with a clockwise
        // order seen from outside it points outwards, and it is as long as the face is large.
        const ThvVector cross = hvVectorCrossProduct(Sub(corner[1], corner[0]), Sub(corner[3], corner[0]));
        EXPECT_NEAR(normal.X, -cross.X, 1e-4);
        EXPECT_NEAR(normal.Y, -cross.Y, 1e-4);
        EXPECT_NEAR(normal.Z, -cross.Z, 1e-4);
        EXPECT_NEAR(hvVectorLength(normal), areas[f], 1e-4);
        // A positive dot product with the offset from the box centre to the face centre shows that
        // the normal points away from the box.
        EXPECT_GT(hvVectorDotProduct(normal, Sub(faceCenter, center)), 0);
    }
    // The face a new camera looks at has its texture's top left at minimum X, maximum Z.
    const RecordedVertex topLeft = draw.Vertex(0);
    // Vertex 0 lies at X 0 = 1 - 1, Y -3.5 = -2 - 1.5 and Z 5.5 = 3 + 2.5, so the first face is
    // the one at minimum Y.
    EXPECT_FLOAT_EQ(topLeft.X, 0);
    EXPECT_FLOAT_EQ(topLeft.Y, -3.5f);
    EXPECT_FLOAT_EQ(topLeft.Z, 5.5f);
}

TEST_F(DirectXDrawTest, WireCubeDrawsTheTwelveEdgesOfItsBox)
{
    // Half-extents 1, 2 and 3 put every corner coordinate at ±1, ±2 or ±3.
    Canvas().DrawCube({ 0, 0, 0, 1 }, { 2, 4, 6, 1 }, 1);
    // Each edge is a separate two-vertex line-list draw.
    ASSERT_EQ(Log().Draws().size(), 12u);
    std::set<std::vector<float>> edges;
    for (const RecordedDraw& draw : Log().Draws()) {
        ASSERT_EQ(draw.Type, D3DPT_LINELIST);
        RecordedVertex a = draw.Vertex(0), b = draw.Vertex(1);
        std::vector<float> key { a.X, a.Y, a.Z, b.X, b.Y, b.Z };
        // Putting the smaller end first gives an edge the same key whichever direction it was
        // drawn in.
        if (std::make_tuple(b.X, b.Y, b.Z) < std::make_tuple(a.X, a.Y, a.Z))
            key = { b.X, b.Y, b.Z, a.X, a.Y, a.Z };
        // Each edge runs along one axis over the whole box.
        const int changed = (a.X != b.X) + (a.Y != b.Y) + (a.Z != b.Z);
        EXPECT_EQ(changed, 1);
        for (float value : key)
            EXPECT_TRUE(value == 1 || value == -1 || value == 2 || value == -2 || value == 3 || value == -3);
        edges.insert(key);
    }
    // Twelve distinct keys from twelve draws mean that no edge was drawn twice.
    EXPECT_EQ(edges.size(), 12u);
}

TEST_F(DirectXDrawTest, CallsColourTheirVerticesWithTheMaterialAndOpacity)
{
    // The material colour is opaque, so only the opacity sets the alpha that the drawing calls
    // write.
    UseColor(Canvas(), 0xFF102030);
    struct Case {
        const char* name;
        std::function<void()> draw;
        uint32_t expected;
    };
    ThvMeshData mesh;
    FillMeshData(mesh, 3, 3);
    // Alpha is 255 times the opacity, truncated: 0.5 gives 127 (0x7F) and 0.25 gives 63 (0x3F),
    // while the RGB part stays 0x102030. FillTriangles instead keeps its vertices' own 0x80FFFFFF
    // despite opacity 0.5.
    const Case cases[] = {
        { "line at half opacity",
            [&] {
                Canvas().DrawLine({}, { 1, 0, 0, 1 }, 0.5f);
            },
            0x7F102030 },
        { "cube at full opacity",
            [&] {
                Canvas().FillCube({}, { 1, 1, 1, 1 }, 1);
            },
            0xFF102030 },
        { "mesh at a quarter",
            [&] {
                Canvas().FillMesh({}, { 1, 1, 1, 1 }, mesh, 0.25f);
            },
            0x3F102030 },
        { "triangles keep their own colours",
            [&] { Canvas().FillTriangles(Triangles(3, 0x80FFFFFF), Indices(3, 3), 0.5f); }, 0x80FFFFFF },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.draw();
        const RecordedDraw& draw = Log().Draws().back();
        // Every vertex of the last draw must carry the colour, with the count taken from the
        // draw's NumVertices.
        for (uint32_t i = 0; i < draw.NumVertices; ++i)
            EXPECT_EQ(draw.Vertex(i).Color, c.expected) << i;
    }
}

TEST_F(DirectXDrawTest, MaterialsSetTheirPresetsAndTheDeviceMaterial)
{
    // This 4 by 4 bitmap is the texture of the textured cases.
    ThvBitmap bitmap(4, 4);
    struct Case {
        const char* name;
        bool textured;
        ThvTexMode mode;
        ThvShadeMode shade;
        ThvFillMode fill;
        bool lighting;
        std::vector<ThvRenderState> on;
    };
    // Each case sets the material's texture, bitmap mode, shade, fill and lighting, and lists the
    // presets that must be on afterwards. An untextured material selects hvStateTextureNone even
    // though its bitmap mode is modulate.
    const Case cases[] = {
        { "untextured, defaults", false, hvTexModulate, hvGouraud, hvSolid, true,
            { hvStateTextureNone, hvStateGouraud, hvStateSolid, hvStateLightingOn } },
        { "textured, replace, flat, wireframe, unlit", true, hvTexReplace, hvFlat, hvWireframe, false,
            { hvStateTextureReplace, hvStateFlat, hvStateWireframe, hvStateLightingOff } },
        { "textured, modulate", true, hvTexModulate, hvGouraud, hvSolid, true,
            { hvStateTextureModulate, hvStateGouraud, hvStateSolid, hvStateLightingOn } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThvMaterial* m = Canvas().GetMaterial();
        m->SetTexture(c.textured ? &bitmap : nullptr);
        m->SetBitmapMode(c.mode);
        m->SetShadeMode(c.shade);
        m->SetFillMode(c.fill);
        m->SetLighting(c.lighting);
        m->SetDiffuseColor(0x80FF0000);
        for (ThvRenderState state : c.on)
            EXPECT_TRUE(Canvas().GetStateOn(state)) << rtl::EnumName(state);
        EXPECT_EQ(Device().State().Textures[0] != nullptr, c.textured);
        const D3DMATERIAL9& material = Device().State().Material;
        EXPECT_FLOAT_EQ(material.Diffuse.r, 1);
        EXPECT_FLOAT_EQ(material.Diffuse.a, 128.0f / 255);
        EXPECT_FLOAT_EQ(material.Ambient.r, 1) << "the diffuse colour stands for the ambient one";
        EXPECT_FLOAT_EQ(material.Ambient.g, 0);
        EXPECT_FLOAT_EQ(material.Specular.g, 1);
        EXPECT_FLOAT_EQ(material.Power, 0);
    }
    // Clears the texture so the refused-texture check below starts from an untextured material.
    Canvas().GetMaterial()->SetTexture(nullptr);

    // A texture the device refuses leaves the material untextured.
    ThvBitmap refused(8, 8);
    // The device refuses the next texture creation with D3DERR_OUTOFVIDEOMEMORY.
    Log().Script("CreateTexture", { D3DERR_OUTOFVIDEOMEMORY });
    UseTexture(Canvas(), &refused);
    EXPECT_TRUE(Canvas().GetStateOn(hvStateTextureNone));
    // No canvas is left holding a texture of the refused bitmap.
    EXPECT_TRUE(refused.TextureCanvases().empty());
    Canvas().GetMaterial()->SetTexture(nullptr);
}

TEST_F(DirectXDrawTest, TilingAndSubRectangleMakeTheTextureMatrix)
{
    ThvBitmap bitmap(128, 128);
    struct Case {
        const char* name;
        float tileX, tileY;
        float rect[4];
        uint32_t flags;
        float scaleX, scaleY, offsetX, offsetY;
    };
    // With a 128-pixel texture, the rectangle from (10, 20) to (74, 84) is 64 pixels each way.
    // That gives scale 64/128 = 0.5 and offsets 10/128 = 0.078125 and 20/128 = 0.15625. Tiles 2
    // and 3 give scales 2 and 3 with no offset; tile 1 with an empty rectangle disables the
    // transform.
    const Case cases[] = {
        { "tiles repeat the texture", 2, 3, { 0, 0, 0, 0 }, D3DTTFF_COUNT2, 2, 3, 0, 0 },
        { "a rectangle replaces the tiles", 2, 3, { 10, 20, 74, 84 }, D3DTTFF_COUNT2, 0.5f, 0.5f, 0.078125f,
            0.15625f },
        { "neither: no texture transform", 1, 1, { 0, 0, 0, 0 }, D3DTTFF_DISABLE, 1, 1, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThvMaterial* m = Canvas().GetMaterial();
        m->GetBitmapRect()->Setleft(c.rect[0]);
        m->GetBitmapRect()->Settop(c.rect[1]);
        m->GetBitmapRect()->Setright(c.rect[2]);
        m->GetBitmapRect()->Setbottom(c.rect[3]);
        m->SetBitmapTileX(c.tileX);
        m->SetBitmapTileY(c.tileY);
        // Resetting the device's texture matrix to identity before each use keeps a previous
        // case's matrix from passing this case's check.
        Device().SetTransform(D3DTS_TEXTURE0, hvMatrixToD3D(hvIdentityMatrix));
        UseTexture(Canvas(), &bitmap);
        EXPECT_EQ(Device().State().StageState(D3DTSS_TEXTURETRANSFORMFLAGS), c.flags);
        // A disabled transform leaves the matrix unused, so it is not checked.
        if (c.flags == D3DTTFF_DISABLE)
            continue;
        const D3DMATRIX& t = Device().State().TextureMatrices[0];
        EXPECT_FLOAT_EQ(t.m[0][0], c.scaleX);
        EXPECT_FLOAT_EQ(t.m[1][1], c.scaleY);
        // For two texture coordinates the offset sits in the third row, next to the scale on the
        // diagonal.
        EXPECT_FLOAT_EQ(t.m[2][0], c.offsetX);
        EXPECT_FLOAT_EQ(t.m[2][1], c.offsetY);
    }
    Canvas().GetMaterial()->SetTexture(nullptr);
}

TEST_F(DirectXDrawTest, OneTextureABitmapAndCanvasUploadedWhenThePixelsChange)
{
    // Begin is called again with a padded pitch, replacing the runtime and canvas the fixture
    // made.
    ModuleGuard guard;
    RecordingOptions options;
    // Padding makes the texture's pitch wider than 64 pixels, so a copy that ignored the pitch
    // would shift every row after the first.
    options.PitchPadding = 20;
    Begin(options);
    ThvBitmap bitmap(64, 64);
    uint32_t* bits = nullptr;
    ASSERT_TRUE(bitmap.Map(bits, true));
    // Each pixel holds its own index, so a misplaced row or column shows up as a wrong value.
    for (uint32_t i = 0; i < 64 * 64; ++i)
        bits[i] = 0xFF000000u | i;
    bitmap.Unmap();

    // Returns the texture the canvas keeps for the bitmap, cast to the recording texture type, or
    // null when the canvas holds none.
    const auto texture = [&](ThvDirectXCanvas& canvas) {
        return std::dynamic_pointer_cast<RecordingTexture>(canvas.GetTexture(&bitmap));
    };
    // Two materials of one bitmap share the canvas's texture, uploaded once.
    UseTexture(Canvas(), &bitmap);
    UseTexture(Canvas(), nullptr);
    // Switching to no texture and back reuses the canvas's texture instead of creating a new one.
    UseTexture(Canvas(), &bitmap);
    EXPECT_EQ(CallsWith(Log(), ".CreateTexture(").size(), 1u);
    ASSERT_TRUE(texture(Canvas()));
    EXPECT_EQ(texture(Canvas())->UploadCount(), 1);
    // Nothing stays due for this canvas once its texture is up to date.
    EXPECT_TRUE(bitmap.DueFor(&Canvas()).Nothing());
    EXPECT_EQ(texture(Canvas())->Pixel(5, 7), bits[7 * 64 + 5]) << "rows land at the texture's pitch";
    EXPECT_EQ(texture(Canvas())->Pixel(63, 63), bits[64 * 64 - 1]);

    // Changed pixels are uploaded again on the next use.
    ASSERT_TRUE(bitmap.Map(bits, true));
    bits[0] = 0xFF123456;
    bitmap.Unmap();
    // A changed pixel, unmapped without areas, uploads the texture again on its next use.
    UseTexture(Canvas(), &bitmap);
    EXPECT_EQ(texture(Canvas())->UploadCount(), 2);
    EXPECT_EQ(texture(Canvas())->Pixel(0, 0), 0xFF123456u);

    // Pixels changed in parts go up part by part.
    ASSERT_TRUE(bitmap.Map(bits, true));
    bits[3 * 64 + 5] = 0xFF654321;
    bits[0] = 0xFF000001;
    // The part covers only pixel (5, 3); pixel 0 also changed, but it lies outside the part.
    const ThvBitmap::Area part[] = { { 5, 3, 6, 4 } };
    bitmap.Unmap(part);
    UseTexture(Canvas(), &bitmap);
    EXPECT_EQ(texture(Canvas())->UploadCount(), 3);
    EXPECT_EQ(texture(Canvas())->Pixel(5, 3), 0xFF654321u);
    EXPECT_EQ(texture(Canvas())->Pixel(0, 0), 0xFF123456u) << "outside the part the texture keeps its pixels";
    EXPECT_TRUE(bitmap.DueFor(&Canvas()).Nothing());

    // A second canvas holds a texture of its own.
    CanvasPtr other = MakeWindowCanvas(8, 8);
    UseTexture(*other, &bitmap);
    // Each of the two canvases now holds a texture of the bitmap.
    EXPECT_EQ(bitmap.TextureCanvases().size(), 2u);
    EXPECT_NE(texture(*other), texture(Canvas()));

    // A new size: both textures are dropped, a new one of the new size is made on next use.
    bitmap.SetSize(100, 50);
    EXPECT_TRUE(bitmap.TextureCanvases().empty());
    UseTexture(Canvas(), &bitmap);
    D3DSURFACE_DESC desc {};
    ASSERT_TRUE(texture(Canvas()));
    texture(Canvas())->GetLevelDesc(0, desc);
    EXPECT_EQ(desc.Width, 100u);
    EXPECT_EQ(desc.Height, 50u);
    // The texture made for the new size counts its first upload as 1.
    EXPECT_EQ(texture(Canvas())->UploadCount(), 1);

    // A texture that cannot be locked keeps its pixels; the bitmap is not asked again.
    bitmap.SetNeedUpdate(true);
    Log().Script("LockRect", { D3DERR_INVALIDCALL });
    UseTexture(Canvas(), &bitmap);
    EXPECT_TRUE(bitmap.DueFor(&Canvas()).Nothing());
    EXPECT_EQ(texture(Canvas())->UploadCount(), 1);

    UseTexture(Canvas(), nullptr);
    UseTexture(*other, nullptr);
}

TEST_F(DirectXDrawTest, EachCanvasRefreshesItsOwnTextureOfABitmapWhateverTheOthersDid)
{
    // A scene's window and a screenshot's tile canvas draw the same face picture; the window
    // draws every frame, the tile canvas only at the next render.
    ThvBitmap bitmap(16, 16);
    // This second canvas plays the tile canvas, drawing only when the test uses the bitmap on it.
    CanvasPtr tiles = MakeWindowCanvas(8, 8);
    const auto texture = [&](ThvDirectXCanvas& canvas) {
        return std::dynamic_pointer_cast<RecordingTexture>(canvas.GetTexture(&bitmap));
    };
    // With no areas, the lambda fills and marks the whole bitmap as changed. With areas, it fills
    // only those rectangles, from left to right and top to bottom, and passes them to Unmap.
    const auto fill = [&](uint32_t color, std::span<const ThvBitmap::Area> areas = {}) {
        uint32_t* bits = nullptr;
        ASSERT_TRUE(bitmap.Map(bits, true));
        if (areas.empty())
            std::fill(bits, bits + 16 * 16, color);
        for (const ThvBitmap::Area& a : areas)
            for (int32_t y = a.top; y < a.bottom; ++y)
                std::fill(bits + y * 16 + a.left, bits + y * 16 + a.right, color);
        bitmap.Unmap(areas);
    };
    // Using the bitmap on the canvas brings its texture up to date; one texel is then read, with 0
    // standing for no texture.
    const auto shows = [&](ThvDirectXCanvas& canvas, int32_t x, int32_t y) {
        UseTexture(canvas, &bitmap);
        const auto made = texture(canvas);
        return made ? made->Pixel(x, y) : 0u;
    };
    fill(0xFFFF0000);
    EXPECT_EQ(shows(Canvas(), 3, 3), 0xFFFF0000u);
    EXPECT_EQ(shows(*tiles, 3, 3), 0xFFFF0000u);

    // New pixels of the same size, drawn by the window first: the tile canvas's texture is
    // behind, and refreshed whole at its next use.
    fill(0xFF00FF00);
    EXPECT_EQ(shows(Canvas(), 3, 3), 0xFF00FF00u);
    EXPECT_EQ(shows(*tiles, 3, 3), 0xFF00FF00u) << "the texture of the other canvas is stale";
    // The tile canvas's texture went up twice: once when it was made and once for the new green
    // pixels.
    EXPECT_EQ(texture(*tiles)->UploadCount(), 2);

    // Parts written while the tile canvas did not draw reach it too, part by part: the
    // window refreshed in between, each time.
    const ThvBitmap::Area first[] = { { 0, 0, 2, 2 } };
    const ThvBitmap::Area second[] = { { 10, 10, 12, 12 } };
    fill(0xFF0000FF, first);
    EXPECT_EQ(shows(Canvas(), 0, 0), 0xFF0000FFu);
    fill(0xFFFFFFFF, second);
    EXPECT_EQ(shows(Canvas(), 10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(shows(*tiles, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(shows(*tiles, 10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(shows(*tiles, 5, 5), 0xFF00FF00u);
    EXPECT_EQ(texture(*tiles)->UploadCount(), 4) << "the two parts went up on their own";
    EXPECT_TRUE(bitmap.DueFor(&Canvas()).Nothing());
    EXPECT_TRUE(bitmap.DueFor(tiles.get()).Nothing());

    // More parts than are worth sending one by one, while the tile canvas looked away: the
    // window keeps refreshing part by part, the tile canvas refreshes whole.
    for (int32_t i = 0; i < 40; ++i) {
        // Each step changes one pixel, walking row by row; step 39 is x = 39 % 16 = 7, y = 39 / 16
        // = 2.
        const ThvBitmap::Area one[] = { { i % 16, i / 16, i % 16 + 1, i / 16 + 1 } };
        fill(0xFF000000u | static_cast<uint32_t>(i), one);
        // The window, refreshed after every step, never has more than that single part due.
        EXPECT_FALSE(bitmap.DueFor(&Canvas()).whole);
        EXPECT_EQ(shows(Canvas(), i % 16, i / 16), 0xFF000000u | static_cast<uint32_t>(i));
    }
    // The tile canvas missed all 40 parts, so the whole bitmap is due for it.
    EXPECT_TRUE(bitmap.DueFor(tiles.get()).whole);
    const int uploads = texture(*tiles)->UploadCount();
    EXPECT_EQ(shows(*tiles, 7, 2), 0xFF000000u | 39u);
    // All 40 changes reach the tile canvas in one upload, and pixel (7, 2) holds the last value,
    // 39.
    EXPECT_EQ(texture(*tiles)->UploadCount(), uploads + 1);

    UseTexture(Canvas(), nullptr);
    UseTexture(*tiles, nullptr);
}
