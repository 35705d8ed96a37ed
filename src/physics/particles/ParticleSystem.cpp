/*
 * Simulates soft matter as many equal particles inside a Box2D world, and stores them as parallel
 * arrays that share one index. Step drives it all: it drops marked particles, sorts the rest into
 * grid cells one diameter wide, finds contacts among particles and with fixtures, lets a chain of
 * solvers change velocities only, and moves the positions last. Because positions stand still
 * until then, the sorted cells and the contacts stay valid for the whole step. Groups are runs of
 * neighbouring indices, so whatever removes or reorders particles must renumber pairs and triads
 * and then refresh the runs.
 */
#include "physics/particles/ParticleSystem.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// Grid spacing of group filling, in diameters.
constexpr float ParticleStride = 0.75f;
// A particle whose contact weights sum to this or less has no pressure, so loosely packed
// particles do not push each other apart.
constexpr float MinParticleWeight = 1;
// Summed weight above this adds no more pressure, however crowded the spot.
constexpr float MaxParticleWeight = 5;
// Pressure at most this share of the critical pressure.
constexpr float MaxParticlePressure = 0.25f;
// Surface tension changes speed by at most this share of the critical speed.
constexpr float MaxParticleForce = 0.5f;
// Cells are clamped to this size so that the casts to int are defined and a neighbouring cell, one
// more or one less, cannot overflow.
constexpr int CellLimit = 1 << 30;
constexpr uint32_t PairFlags = PARTICLE_SPRING;
constexpr uint32_t TriadFlags = PARTICLE_ELASTIC;
// Triangle corners at most this many grid spacings apart.
constexpr float TriadReach = 1.5f;

int Cell(float v, float invDiameter)
{
    const double c = std::floor(static_cast<double>(v) * invDiameter);
    if (!(c > -CellLimit)) return -CellLimit;
    if (c > CellLimit) return CellLimit;
    return static_cast<int>(c);
}

// Cells in row order: the row in the high half, both offset so that negative cells sort first.
uint64_t Key(int cx, int cy)
{
    // Flipping the top bit maps the signed order onto the unsigned one. Key(-1, 0) is
    // 0x800000007FFFFFFF, directly below Key(0, 0) at 0x8000000080000000, so neighbouring cells of
    // a row have consecutive keys.
    return static_cast<uint64_t>(static_cast<uint32_t>(cy) ^ 0x80000000u) << 32 |
           (static_cast<uint32_t>(cx) ^ 0x80000000u);
}

// The cast to 32 bits drops the row half, and the second flip of the top bit restores the sign.
int KeyX(uint64_t key)
{
    return static_cast<int>(static_cast<uint32_t>(key) ^ 0x80000000u);
}

int KeyY(uint64_t key)
{
    return static_cast<int>(static_cast<uint32_t>(key >> 32) ^ 0x80000000u);
}

// Signed distance from a fixture's surface to a point (negative inside) and the outward normal.
bool ShapeDistance(const b2Fixture* fixture, int child, const b2Vec2& p, float* distance, b2Vec2* normal)
{
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    // The shape's geometry is in body coordinates, so the point is brought there once and only the
    // normal has to be turned back at the end.
    const b2Vec2 local = b2MulT(xf, p);
    const b2Shape* shape = fixture->GetShape();
    b2Vec2 n(0, 0);
    float d;
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
    {
        const auto* c = static_cast<const b2CircleShape*>(shape);
        n = local - c->m_p;
        const float len = n.Normalize();
        // Normalize returns 0 for a vector too short to have a direction. A point at the centre
        // still needs a unit normal, so a fixed one is used.
        if (len == 0) n.Set(0, -1);
        d = len - c->m_radius;
        break;
    }
    case b2Shape::e_edge:
    case b2Shape::e_chain:
    {
        // A chain is handled one segment at a time, with child choosing the segment; a plain edge
        // takes the same path as a single segment.
        b2EdgeShape edge;
        if (shape->GetType() == b2Shape::e_chain)
            static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
        else
            edge = *static_cast<const b2EdgeShape*>(shape);
        const b2Vec2 e = edge.m_vertex2 - edge.m_vertex1;
        const float ee = b2Dot(e, e);
        float t = ee > 0 ? b2Dot(local - edge.m_vertex1, e) / ee : 0;
        // Clamping keeps the nearest point on the segment. For an edge from (0, 0) to (4, 0) and a
        // point at (5, 0), t is 20 / 16 = 1.25 and becomes 1, so the distance is measured from the
        // end at (4, 0).
        t = b2Clamp(t, 0.0f, 1.0f);
        n = local - (edge.m_vertex1 + t * e);
        const float len = n.Normalize();
        // A point on the segment gives no direction, so the perpendicular of the edge serves as
        // the normal.
        if (len == 0)
        {
            n.Set(-e.y, e.x);
            n.Normalize();
        }
        d = len - edge.m_radius;
        break;
    }
    case b2Shape::e_polygon:
    {
        const auto* poly = static_cast<const b2PolygonShape*>(shape);
        int face = 0;
        // The face with the largest signed separation is the nearest one for a point inside, since
        // the separations are all negative there and the largest is closest to zero.
        float maxSeparation = -b2_maxFloat;
        for (int i = 0; i < poly->m_count; ++i)
        {
            const float s = b2Dot(poly->m_normals[i], local - poly->m_vertices[i]);
            if (s > maxSeparation)
            {
                maxSeparation = s;
                face = i;
            }
        }
        if (maxSeparation <= 0)
        {
            n = poly->m_normals[face];
            d = maxSeparation - poly->m_radius;
            break;
        }
        // Outside, the face planes understate the distance near a corner. For a box with corners
        // at plus and minus 1 and a point at (2, 2), both planes say 1 while the corner is about
        // 1.41 away, so the nearest point is sought on each side as a segment.
        float best = b2_maxFloat;
        for (int i = 0; i < poly->m_count; ++i)
        {
            const b2Vec2& a = poly->m_vertices[i];
            const b2Vec2 e = poly->m_vertices[(i + 1) % poly->m_count] - a;
            const float ee = b2Dot(e, e);
            const float t = ee > 0 ? b2Clamp(b2Dot(local - a, e) / ee, 0.0f, 1.0f) : 0;
            const b2Vec2 r = local - (a + t * e);
            const float rr = b2Dot(r, r);
            if (rr < best)
            {
                best = rr;
                n = r;
            }
        }
        const float len = n.Normalize();
        // A point just off the outline can be too close for a direction; the normal of the face
        // found above stands in.
        if (len == 0) n = poly->m_normals[face];
        d = len - poly->m_radius;
        break;
    }
    default:
        // The outputs are not written here, so a caller must test the result before reading them.
        return false;
    }
    *distance = d;
    *normal = b2Mul(xf.q, n);
    return true;
}

// The proxies in cells (x0..x1, y0..y1), visited by particle index.
template <typename Proxy, typename Visit>
void ForEachInCells(const std::vector<Proxy>& proxies, int x0, int y0, int x1, int y1, Visit visit)
{
    // Rows are searched one by one because the keys between two corners of a block also include
    // cells of the rows that lie outside its columns. The proxies must be sorted by key.
    for (int64_t y = y0; y <= y1; ++y)
    {
        const uint64_t from = Key(x0, static_cast<int>(y)), to = Key(x1, static_cast<int>(y));
        auto it = std::lower_bound(proxies.begin(), proxies.end(), from,
                                   [](const Proxy& p, uint64_t k) { return p.key < k; });
        for (; it != proxies.end() && it->key <= to; ++it)
            visit(it->index);
    }
}

// Candidate pairs of sorted proxies: each proxy with the ones after it in its own and the next
// cell of its row and the three cells below.
template <typename Proxy, typename Visit>
void ForEachNeighbour(const std::vector<Proxy>& proxies, Visit visit)
{
    // Looking only forward reports a pair once: the cells to the left and above are covered when
    // their own proxies take their turn. From cell (2, 5) the search covers (2, 5), (3, 5), (1,
    // 6), (2, 6) and (3, 6). No pair closer than one cell width is missed, but farther ones are
    // reported too, so visitors must check the distance.
    const size_t n = proxies.size();
    for (size_t i = 0; i < n; ++i)
    {
        const int cx = KeyX(proxies[i].key), cy = KeyY(proxies[i].key);
        const uint64_t right = Key(cx + 1, cy);
        size_t j = i + 1;
        for (; j < n && proxies[j].key <= right; ++j)
            visit(proxies[i].index, proxies[j].index);
        // Keys in the next row are greater than any in this one, so the search can start at j
        // rather than at the beginning.
        const uint64_t from = Key(cx - 1, cy + 1), to = Key(cx + 1, cy + 1);
        auto it = std::lower_bound(proxies.begin() + static_cast<std::ptrdiff_t>(j), proxies.end(), from,
                                   [](const Proxy& p, uint64_t k) { return p.key < k; });
        for (; it != proxies.end() && it->key <= to; ++it)
            visit(proxies[i].index, it->index);
    }
}
// An impulse on a body at a point; one that is not a finite number is dropped, since the library
// cannot integrate it.
void Push(b2Body* body, const b2Vec2& impulse, const b2Vec2& point)
{
    // The squared length is tested as well, because finite components can still overflow it: 1e20
    // squared does not fit a float.
    if (impulse.IsValid() && std::isfinite(impulse.x * impulse.x + impulse.y * impulse.y))
        body->ApplyLinearImpulse(impulse, point, true);
}
} // namespace

// Passes the solid fixtures of a world query on to AddBodyContacts. Sensors are skipped since they
// must not push particles.
class CParticleSystem::CFixtureQuery : public b2QueryCallback
{
  public:
    explicit CFixtureQuery(CParticleSystem* system) : m_system(system) {}
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (!fixture->IsSensor()) m_system->AddBodyContacts(fixture);
        // Returning true keeps the query going to the next fixture.
        return true;
    }

  private:
    CParticleSystem* m_system;
};

// Does the same for the sweep against fixtures, and carries the time step that CollideWith needs
// to turn velocities into paths.
class CParticleSystem::CCollisionQuery : public b2QueryCallback
{
  public:
    CCollisionQuery(CParticleSystem* system, float dt) : m_system(system), m_dt(dt) {}
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (!fixture->IsSensor()) m_system->CollideWith(fixture, m_dt);
        return true;
    }

  private:
    CParticleSystem* m_system;
    float m_dt;
};

// The system owns its groups, so pointers handed out by CreateGroup end with it.
CParticleSystem::~CParticleSystem()
{
    for (CParticleGroup* g : m_groups)
        delete g;
}

// The mass of one grid square of group filling, so a filled shape weighs about its area times the
// density. With diameter 1 and density 1 a particle weighs 0.75 * 0.75 = 0.5625.
float CParticleSystem::ParticleMass() const
{
    const float stride = ParticleStride * Diameter();
    return settings.density * stride * stride;
}

float CParticleSystem::InverseParticleMass() const
{
    const float inverse = 1 / ParticleMass();
    // A zero density would give an infinite inverse and then NaN velocities; 0 makes such
    // particles immovable in body contacts instead.
    return std::isfinite(inverse) ? inverse : 0;
}

// Appends to every per-particle array at once to keep the indices in step. Returns -1 when the
// limit is reached; a maxCount of 0 or less means no limit. The scratch arrays for weights and
// pressures are sized later, in Step.
int CParticleSystem::CreateParticle(const ParticleDef& def)
{
    if (settings.maxCount > 0 && Count() >= settings.maxCount) return -1;
    m_flags.push_back(def.flags);
    m_position.push_back(def.position);
    m_velocity.push_back(def.velocity);
    m_colour.push_back(def.colour);
    m_userData.push_back(def.userData);
    m_group.push_back(nullptr);
    return Count() - 1;
}

// Counts the grid points of the bounding box, an upper estimate of the particles needed. It works
// in doubles so that a huge shape gives a large number rather than an overflow. Bounds from 0 to
// 1.5 with a stride of 0.75 give 2 - 0 + 1 = 3 columns.
double CParticleSystem::GridPointCount(const ParticleShape& shape) const
{
    b2Vec2 lower, upper;
    shape.Bounds(&lower, &upper);
    const double stride = ParticleStride * Diameter();
    const double columns = std::floor(upper.x / stride) - std::floor(lower.x / stride) + 1;
    const double rows = std::floor(upper.y / stride) - std::floor(lower.y / stride) + 1;
    return columns * rows;
}

CParticleGroup* CParticleSystem::CreateGroup(const ParticleGroupDef& def, int maxGridPoints)
{
    // The negated comparison also refuses a NaN count, which comes from bounds that are not
    // numbers. The test stands before the loops so that an oversized shape costs nothing.
    if (!(GridPointCount(def.shape) <= maxGridPoints)) return nullptr;
    b2Vec2 lower, upper;
    def.shape.Bounds(&lower, &upper);
    const double stride = ParticleStride * Diameter();
    const b2Transform xf(def.position, b2Rot(def.angle));
    const int first = Count();
    // Grid points are whole multiples of the stride in the shape's own coordinates, not offsets
    // from its lower corner. Multiplying the index each time avoids the rounding drift of repeated
    // addition.
    const int64_t ix0 = static_cast<int64_t>(std::floor(lower.x / stride));
    const int64_t iy0 = static_cast<int64_t>(std::floor(lower.y / stride));
    bool full = false;
    for (int64_t iy = iy0; !full && iy * stride < upper.y; ++iy)
        for (int64_t ix = ix0; ix * stride < upper.x; ++ix)
        {
            const b2Vec2 p(static_cast<float>(ix * stride), static_cast<float>(iy * stride));
            if (!def.shape.Contains(p)) continue;
            ParticleDef pd;
            pd.flags = def.flags;
            pd.position = b2Mul(xf, p);
            // Adds the spin around def.position, so the new group starts out turning as one body.
            pd.velocity = def.linearVelocity + b2Cross(def.angularVelocity, pd.position - def.position);
            pd.colour = def.colour;
            pd.userData = def.userData;
            if (CreateParticle(pd) < 0)
            {
                // At the particle limit the group keeps the particles made so far; the flag also
                // ends the outer loop.
                full = true;
                break;
            }
        }
    auto* group = new CParticleGroup;
    group->first = first;
    group->last = Count();
    group->groupFlags = def.groupFlags;
    group->strength = def.strength;
    group->userData = def.userData;
    group->transform = xf;
    // The owner must be set before the pairs and triads are made, because those read their
    // strength from it.
    for (int i = first; i < group->last; ++i)
        m_group[i] = group;
    if (def.flags & PairFlags) MakePairs(first, group->last, first, group->last);
    // A split equal to first switches off the straddling test in MakeTriads, so the triangles of
    // the whole run are made.
    if (def.flags & TriadFlags) MakeTriads(first, group->last, first);
    m_groups.push_back(group);
    return group;
}

// Rest-distance pairs between the particles of two runs (one run twice for a new group) that
// touch and both carry a pair flag.
void CParticleSystem::MakePairs(int first, int last, int otherFirst, int otherLast)
{
    const float d2 = Diameter() * Diameter();
    const float invDiameter = 1 / Diameter();
    std::vector<Proxy> proxies;
    auto add = [&](int from, int to)
    {
        for (int i = from; i < to; ++i)
            if (m_flags[i] & PairFlags)
                proxies.push_back(
                    {Key(Cell(m_position[i].x, invDiameter), Cell(m_position[i].y, invDiameter)), i});
    };
    // A run passed twice must be added once, or each particle would also be paired with its own
    // copy.
    const bool same = first == otherFirst && last == otherLast;
    add(first, last);
    if (!same) add(otherFirst, otherLast);
    std::sort(proxies.begin(), proxies.end());
    auto inRun = [](int i, int from, int to) { return i >= from && i < to; };
    ForEachNeighbour(proxies,
                     [&](int a, int b)
                     {
                         // When two runs are joined, each already has its inner pairs, so only
                         // pairs with one end in each run are new.
                         if (!same && !((inRun(a, first, last) && inRun(b, otherFirst, otherLast)) ||
                                        (inRun(b, first, last) && inRun(a, otherFirst, otherLast))))
                             return;
                         const float dd = b2DistanceSquared(m_position[a], m_position[b]);
                         if (dd >= d2) return;
                         // Between two groups the weaker strength counts. The present distance
                         // becomes the rest length, so the pair starts without tension.
                         const CParticleGroup* g = m_group[a];
                         m_pairs.push_back(
                             {std::min(a, b), std::max(a, b), m_flags[a] | m_flags[b],
                              g ? std::min(g->strength, m_group[b] ? m_group[b]->strength : 1.0f) : 1.0f,
                              std::sqrt(dd)});
                     });
}

void CParticleSystem::MakeTriads(int first, int last, int split)
{
    const float reach = TriadReach * ParticleStride * Diameter();
    // The cells here are as wide as the reach rather than one diameter, or the neighbour search
    // could miss corners.
    const float invCell = 1 / reach;
    std::vector<Proxy> proxies;
    for (int i = first; i < last; ++i)
        if (m_flags[i] & TriadFlags)
            proxies.push_back({Key(Cell(m_position[i].x, invCell), Cell(m_position[i].y, invCell)), i});
    std::sort(proxies.begin(), proxies.end());
    // Each particle lists only neighbours with a higher index, which makes every triangle appear
    // once, as a < b < c.
    std::vector<std::vector<int>> near(static_cast<size_t>(last - first));
    ForEachNeighbour(proxies,
                     [&](int a, int b)
                     {
                         if (b2DistanceSquared(m_position[a], m_position[b]) > reach * reach) return;
                         near[static_cast<size_t>(std::min(a, b) - first)].push_back(std::max(a, b));
                     });
    // Sorted lists are needed for the binary search below and keep b < c when walking them.
    for (std::vector<int>& list : near)
        std::sort(list.begin(), list.end());
    for (int a = first; a < last; ++a)
    {
        const std::vector<int>& na = near[static_cast<size_t>(a - first)];
        for (size_t j = 0; j < na.size(); ++j)
        {
            const int b = na[j];
            const std::vector<int>& nb = near[static_cast<size_t>(b - first)];
            for (size_t k = j + 1; k < na.size(); ++k)
            {
                const int c = na[k];
                if (!std::binary_search(nb.begin(), nb.end(), c)) continue;
                // With a split, a triangle is new only if it has corners on both sides. As a is
                // the lowest index and c the highest, testing those two is enough.
                if (split > first && !(a < split && c >= split)) continue;
                // Corners are stored relative to their centre, so the rest shape does not depend
                // on where the group stands.
                const b2Vec2 mid = (1.0f / 3) * (m_position[a] + m_position[b] + m_position[c]);
                const CParticleGroup* g = m_group[a];
                m_triads.push_back({a, b, c, g ? g->strength : 1.0f, m_position[a] - mid, m_position[b] - mid,
                                    m_position[c] - mid});
            }
        }
    }
}

// Slot i receives the particle that was at order[i]. Pairs and triads need the opposite mapping:
// order {2, 0, 1} gives newIndex {1, 2, 0}. The order must name every particle once. Group runs
// are left stale, so the caller has to refresh them.
void CParticleSystem::Permute(const std::vector<int>& order)
{
    const size_t n = order.size();
    std::vector<int> newIndex(n);
    for (size_t i = 0; i < n; ++i)
        newIndex[static_cast<size_t>(order[i])] = static_cast<int>(i);
    auto apply = [&](auto& values)
    {
        // A full copy is read from, because writing in place would overwrite values still to be
        // moved.
        auto copy = values;
        for (size_t i = 0; i < n; ++i)
            values[i] = copy[static_cast<size_t>(order[i])];
    };
    apply(m_flags);
    apply(m_position);
    apply(m_velocity);
    apply(m_colour);
    apply(m_userData);
    apply(m_group);
    for (Pair& p : m_pairs)
    {
        p.a = newIndex[static_cast<size_t>(p.a)];
        p.b = newIndex[static_cast<size_t>(p.b)];
    }
    for (Triad& t : m_triads)
    {
        t.a = newIndex[static_cast<size_t>(t.a)];
        t.b = newIndex[static_cast<size_t>(t.b)];
        t.c = newIndex[static_cast<size_t>(t.c)];
    }
}

// Rebuilds the runs from m_group, the per-particle owner. It records just the first and last
// member, so it relies on the members being contiguous; a group without members gets the empty run
// 0 to 0.
void CParticleSystem::RefreshGroupRanges()
{
    for (CParticleGroup* g : m_groups)
    {
        g->first = INT_MAX;
        g->last = INT_MIN;
    }
    for (int i = 0; i < Count(); ++i)
        if (CParticleGroup* g = m_group[i])
        {
            if (i < g->first) g->first = i;
            g->last = i + 1;
        }
    for (CParticleGroup* g : m_groups)
        if (g->last < 0) g->first = g->last = 0;
}

void CParticleSystem::JoinGroups(CParticleGroup* a, CParticleGroup* b)
{
    // Joining a group with itself would otherwise delete it while it is in use.
    if (a == b) return;
    const int aFirst = a->first, aLast = a->last, bFirst = b->first, bLast = b->last;
    std::vector<int> order;
    order.reserve(static_cast<size_t>(Count()));
    // With a at 0 to 2, b at 5 to 7 and 8 particles, the order becomes 0, 1, 5, 6, 2, 3, 4, 7. If
    // b lies before a, its particles are skipped in the first loop and still follow a's.
    const int cut = aLast; // b's run goes right after a's
    for (int i = 0; i < cut; ++i)
        if (i < bFirst || i >= bLast) order.push_back(i);
    for (int i = bFirst; i < bLast; ++i)
        order.push_back(i);
    for (int i = cut; i < Count(); ++i)
        if (i < bFirst || i >= bLast) order.push_back(i);
    Permute(order);
    // Particles must change owner before b is deleted and before the ranges are rebuilt, since
    // both depend on m_group. Pointers to b are dead after this call.
    for (int i = 0; i < Count(); ++i)
        if (m_group[i] == b) m_group[i] = a;
    a->groupFlags |= b->groupFlags;
    m_groups.erase(std::find(m_groups.begin(), m_groups.end(), b));
    delete b;
    RefreshGroupRanges();
    // The old runs are now a's first part and b's particles after it.
    const int bCount = bLast - bFirst;
    const int aCount = aLast - aFirst;
    if (bCount > 0 && aCount > 0)
    {
        // Only bonds across the seam are added; those inside the two old runs came through Permute
        // with new indices.
        MakePairs(a->first, a->first + aCount, a->first + aCount, a->last);
        MakeTriads(a->first, a->last, a->first + aCount);
    }
}

// Marks the particles and leaves the group alive until RemoveZombies has taken them out, since
// they still point to it.
void CParticleSystem::ReleaseGroup(CParticleGroup* group)
{
    for (int i = group->first; i < group->last; ++i)
        m_flags[i] |= PARTICLE_ZOMBIE;
    group->released = true;
    // An empty group has no particle to mark, and RemoveZombies returns early when none is marked,
    // so it is deleted right here. The caller's pointer may therefore be invalid afterwards.
    if (group->Count() == 0)
    {
        m_groups.erase(std::find(m_groups.begin(), m_groups.end(), group));
        delete group;
    }
}

// The particle is only marked, so indices held by callers stay valid until the next Step removes
// it.
void CParticleSystem::DestroyParticle(int index)
{
    m_flags[index] |= PARTICLE_ZOMBIE;
}

void CParticleSystem::DestroyParticlesInShape(const ParticleShape& shape, const b2Transform& xf)
{
    for (int i = 0; i < Count(); ++i)
        if (shape.Contains(b2MulT(xf, m_position[i]))) m_flags[i] |= PARTICLE_ZOMBIE;
}

// Replaces the whole set, so a removal mark is lost unless the new flags contain it. Pairs and
// triads are neither made nor dropped here; they come from creating or joining groups.
void CParticleSystem::SetFlags(int index, uint32_t flags)
{
    m_flags[index] = flags;
}

// Closes the gaps by moving survivors down in their old order, which keeps each group's run
// contiguous. With particle 1 of four marked, m_newIndex becomes 0, -1, 1, 2.
void CParticleSystem::RemoveZombies()
{
    const int n = Count();
    int kept = 0;
    bool any = false;
    for (int i = 0; i < n && !any; ++i)
        any = (m_flags[i] & PARTICLE_ZOMBIE) != 0;
    if (!any) return;
    m_newIndex.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        if (m_flags[i] & PARTICLE_ZOMBIE)
        {
            m_newIndex[i] = -1;
            continue;
        }
        m_newIndex[i] = kept;
        if (kept != i)
        {
            m_flags[kept] = m_flags[i];
            m_position[kept] = m_position[i];
            m_velocity[kept] = m_velocity[i];
            m_colour[kept] = m_colour[i];
            m_userData[kept] = m_userData[i];
            m_group[kept] = m_group[i];
        }
        ++kept;
    }
    const auto size = static_cast<size_t>(kept);
    m_flags.resize(size);
    m_position.resize(size);
    m_velocity.resize(size);
    m_colour.resize(size);
    m_userData.resize(size);
    m_group.resize(size);
    size_t pairs = 0;
    for (const Pair& p : m_pairs)
    {
        // The new indices are read before anything is written, since the entry being filled can be
        // the one p refers to. The write position never passes the read position, so no unread
        // pair is overwritten. A bond that loses one end is dropped.
        const int a = m_newIndex[p.a], b = m_newIndex[p.b];
        if (a < 0 || b < 0) continue;
        m_pairs[pairs] = p;
        m_pairs[pairs].a = a;
        m_pairs[pairs].b = b;
        ++pairs;
    }
    m_pairs.resize(pairs);
    size_t triads = 0;
    for (const Triad& t : m_triads)
    {
        const int a = m_newIndex[t.a], b = m_newIndex[t.b], c = m_newIndex[t.c];
        if (a < 0 || b < 0 || c < 0) continue;
        m_triads[triads] = t;
        m_triads[triads].a = a;
        m_triads[triads].b = b;
        m_triads[triads].c = c;
        ++triads;
    }
    m_triads.resize(triads);
    RefreshGroupRanges();
    // An empty group goes only if it was released; others stay, as their owner may still hold the
    // pointer. The index does not advance after an erase, because the next group has moved into
    // its place.
    for (size_t i = 0; i < m_groups.size();)
        if (m_groups[i]->released && m_groups[i]->Count() == 0)
        {
            delete m_groups[i];
            m_groups.erase(m_groups.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
            ++i;
}

// Needs two passes, since inertia and spin are measured about the centre and mean velocity found
// by the first. Two particles of mass m at x = 1 and x = -1 moving at (0, 1) and (0, -1) give
// inertia 2m and angular momentum 2m, so a spin of 1.
CParticleSystem::Statistics CParticleSystem::GroupStatistics(const CParticleGroup& g) const
{
    Statistics s;
    const float m = ParticleMass();
    for (int i = g.first; i < g.last; ++i)
    {
        s.mass += m;
        s.centre += m * m_position[i];
        s.linearVelocity += m * m_velocity[i];
    }
    // An empty or massless group skips the division and keeps its sums as they are.
    if (s.mass > 0)
    {
        s.centre *= 1 / s.mass;
        s.linearVelocity *= 1 / s.mass;
    }
    float angular = 0;
    for (int i = g.first; i < g.last; ++i)
    {
        const b2Vec2 p = m_position[i] - s.centre;
        const b2Vec2 v = m_velocity[i] - s.linearVelocity;
        s.inertia += m * b2Dot(p, p);
        angular += m * b2Cross(p, v);
    }
    if (s.inertia > 0) s.angularVelocity = angular / s.inertia;
    return s;
}

// This and the next four calls walk the whole group each time; a caller wanting several values at
// once does better with GroupStatistics.
float CParticleSystem::GroupMass(const CParticleGroup& g) const
{
    return GroupStatistics(g).mass;
}
float CParticleSystem::GroupInertia(const CParticleGroup& g) const
{
    return GroupStatistics(g).inertia;
}
b2Vec2 CParticleSystem::GroupCentre(const CParticleGroup& g) const
{
    return GroupStatistics(g).centre;
}
b2Vec2 CParticleSystem::GroupLinearVelocity(const CParticleGroup& g) const
{
    return GroupStatistics(g).linearVelocity;
}
float CParticleSystem::GroupAngularVelocity(const CParticleGroup& g) const
{
    return GroupStatistics(g).angularVelocity;
}

uint64_t CParticleSystem::CellKey(float x, float y) const
{
    const float inv = 1 / Diameter();
    return Key(Cell(x, inv), Cell(y, inv));
}

// Must run after particles are removed and before anything looks for neighbours, which depends on
// ascending keys.
void CParticleSystem::SortProxies()
{
    m_proxies.resize(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i)
        m_proxies[static_cast<size_t>(i)] = {CellKey(m_position[i].x, m_position[i].y), i};
    std::sort(m_proxies.begin(), m_proxies.end());
}

void CParticleSystem::FindContacts()
{
    m_contacts.clear();
    const float diameter = Diameter();
    const float d2 = diameter * diameter, invDiameter = 1 / diameter;
    ForEachNeighbour(m_proxies,
                     [&](int a, int b)
                     {
                         const b2Vec2 d = m_position[b] - m_position[a];
                         const float dd = b2Dot(d, d);
                         // Particles exactly one diameter apart no longer touch, so a contact's
                         // weight stays above zero apart from rounding.
                         if (dd >= d2) return;
                         const float len = std::sqrt(dd);
                         // The normal points from a to b. Particles at the same spot have no
                         // direction, so a fixed one lets pressure separate them.
                         const b2Vec2 n = len > 0 ? (1 / len) * d : b2Vec2(1, 0);
                         // The weight falls from 1 at the same spot to 0 at one diameter; at the
                         // filling distance of 0.75 it is 0.25. The flags of both are merged, so
                         // one flagged particle is enough for the solvers that test them.
                         m_contacts.push_back({a, b, 1 - len * invDiameter, n, m_flags[a] | m_flags[b]});
                     });
}

void CParticleSystem::FindBodyContacts()
{
    m_bodyContacts.clear();
    if (Count() == 0) return;
    b2AABB box;
    box.lowerBound = box.upperBound = m_position[0];
    for (int i = 1; i < Count(); ++i)
    {
        box.lowerBound = b2Min(box.lowerBound, m_position[i]);
        box.upperBound = b2Max(box.upperBound, m_position[i]);
    }
    // Particles react to a surface up to one diameter away, so the box has to reach that far
    // beyond them.
    const b2Vec2 margin(Diameter(), Diameter());
    box.lowerBound -= margin;
    box.upperBound += margin;
    CFixtureQuery query(this);
    m_world->QueryAABB(&query, box);
}

void CParticleSystem::AddBodyContacts(b2Fixture* fixture)
{
    b2Body* body = fixture->GetBody();
    const float diameter = Diameter(), invDiameter = 1 / diameter;
    const float invParticleMass = InverseParticleMass();
    const bool dynamic = body->GetType() == b2_dynamicBody;
    float invBodyMass = 0, invInertia = 0;
    if (dynamic)
    {
        b2MassData md;
        body->GetMassData(&md);
        invBodyMass = md.mass > 0 ? 1 / md.mass : 0;
        // GetMassData gives the inertia about the body's origin. Subtracting mass times squared
        // offset moves it to the centre of mass, about which an impulse turns the body.
        const float centreInertia = md.I - md.mass * b2Dot(md.center, md.center);
        invInertia = centreInertia > 0 ? 1 / centreInertia : 0;
    }
    const int children = fixture->GetShape()->GetChildCount();
    for (int child = 0; child < children; ++child)
    {
        const b2AABB& aabb = fixture->GetAABB(child);
        const int x0 = Cell(aabb.lowerBound.x - diameter, invDiameter);
        const int y0 = Cell(aabb.lowerBound.y - diameter, invDiameter);
        const int x1 = Cell(aabb.upperBound.x + diameter, invDiameter);
        const int y1 = Cell(aabb.upperBound.y + diameter, invDiameter);
        auto visit = [&](int i)
        {
            const b2Vec2& p = m_position[i];
            float d;
            b2Vec2 n;
            // Also rejects a distance that is NaN, which would compare false either way.
            if (!ShapeDistance(fixture, child, p, &d, &n) || !(d < diameter)) return;
            // A wall particle counts as infinitely heavy, and so do bodies that are not dynamic,
            // whose inverses stay 0.
            const float invAm = (m_flags[i] & PARTICLE_WALL) ? 0 : invParticleMass;
            const float rn = b2Cross(p - body->GetWorldCenter(), n);
            // An off-centre push also turns the body, which makes it easier to move at that point;
            // this adds the turning share along the normal.
            const float invBm = invBodyMass + invInertia * rn * rn;
            const float sum = invAm + invBm;
            // The stored normal points from the particle into the body, like a to b between
            // particles. Inside a shape d is negative and the weight exceeds 1: half a diameter
            // deep gives 1.5. When neither side can move the effective mass is 0, so the solvers
            // exert no force.
            m_bodyContacts.push_back({i, body, 1 - d * invDiameter, -n, sum > 0 ? 1 / sum : 0});
        };
        // A fixture reaching over more rows than there are particles: every particle is looked at.
        if (static_cast<int64_t>(y1) - y0 > Count())
        {
            for (int i = 0; i < Count(); ++i)
                visit(i);
        }
        else
            ForEachInCells(m_proxies, x0, y0, x1, y1, visit);
    }
}

// Sums how crowded each particle is, counting body contacts like neighbours. Both contact lists
// must be complete first; the pressure and tensile solvers read the result.
void CParticleSystem::ComputeWeights()
{
    std::fill(m_weight.begin(), m_weight.end(), 0.0f);
    for (const BodyContact& c : m_bodyContacts)
        m_weight[c.index] += c.weight;
    for (const Contact& c : m_contacts)
    {
        m_weight[c.a] += c.weight;
        m_weight[c.b] += c.weight;
    }
}

// Pulls the velocities in a contact toward each other. With bodies f is an impulse and has to be
// divided by the particle mass; particles have equal mass, so between them f is directly a change
// of velocity.
void CParticleSystem::SolveViscous()
{
    const float strength = settings.viscous;
    const float invMass = InverseParticleMass();
    for (const BodyContact& c : m_bodyContacts)
    {
        if (!(m_flags[c.index] & PARTICLE_VISCOUS)) continue;
        const b2Vec2& p = m_position[c.index];
        const b2Vec2 v = c.body->GetLinearVelocityFromWorldPoint(p) - m_velocity[c.index];
        const b2Vec2 f = strength * c.mass * c.weight * v;
        m_velocity[c.index] += invMass * f;
        Push(c.body, -f, p);
    }
    for (const Contact& c : m_contacts)
    {
        if (!(c.flags & PARTICLE_VISCOUS)) continue;
        const b2Vec2 f = strength * c.weight * (m_velocity[c.b] - m_velocity[c.a]);
        m_velocity[c.a] += f;
        m_velocity[c.b] -= f;
    }
}

void CParticleSystem::SolvePowder(float dt)
{
    const float strength = settings.powder * Diameter() / dt;
    // This is 0.25, the weight of two particles at the filling distance, so powder at rest spacing
    // is not pushed and only closer grains repel.
    const float minWeight = 1 - ParticleStride;
    const float invMass = InverseParticleMass();
    for (const BodyContact& c : m_bodyContacts)
    {
        if (!(m_flags[c.index] & PARTICLE_POWDER) || c.weight <= minWeight) continue;
        const b2Vec2 f = strength * (c.weight - minWeight) * c.mass * c.normal;
        m_velocity[c.index] -= invMass * f;
        Push(c.body, f, m_position[c.index]);
    }
    for (const Contact& c : m_contacts)
    {
        if (!(c.flags & PARTICLE_POWDER) || c.weight <= minWeight) continue;
        const b2Vec2 f = strength * (c.weight - minWeight) * c.normal;
        m_velocity[c.a] -= f;
        m_velocity[c.b] += f;
    }
}

// First gathers, per particle, a vector that grows where neighbours lie unevenly, as at a surface;
// then turns weights and these vectors into forces. The sums must be complete before the second
// loop reads them.
void CParticleSystem::SolveTensile(float dt)
{
    std::fill(m_accumulation2.begin(), m_accumulation2.end(), b2Vec2(0, 0));
    for (const Contact& c : m_contacts)
    {
        if (!(c.flags & PARTICLE_TENSILE)) continue;
        // The factor is largest, 0.25, at weight 0.5 and falls to zero both at the edge of contact
        // and at full overlap.
        const b2Vec2 wn = (1 - c.weight) * c.weight * c.normal;
        m_accumulation2[c.a] -= wn;
        m_accumulation2[c.b] += wn;
    }
    const float critical = Diameter() / dt;
    const float pressureStrength = settings.tensileA * critical;
    const float normalStrength = settings.tensileB * critical;
    const float maxVariation = MaxParticleForce * critical;
    for (const Contact& c : m_contacts)
    {
        if (!(c.flags & PARTICLE_TENSILE)) continue;
        const float h = m_weight[c.a] + m_weight[c.b];
        const b2Vec2 s = m_accumulation2[c.b] - m_accumulation2[c.a];
        const float fn =
            std::min(pressureStrength * (h - 2) + normalStrength * b2Dot(s, c.normal), maxVariation) *
            c.weight;
        const b2Vec2 f = fn * c.normal;
        m_velocity[c.a] -= f;
        m_velocity[c.b] += f;
    }
}

void CParticleSystem::SolveColourMixing()
{
    // The share is held in 256ths, and dividing by 512 below moves each side by half of it. At a
    // setting of 1, values 0 and 200 give d = 256 * 200 / 512 = 100 and both end at 100.
    const int mix = static_cast<int>(256 * settings.colourMixing);
    auto blend = [mix](uint8_t& a, uint8_t& b)
    {
        const int d = (mix * (b - a)) / 512;
        // What one side gains the other loses, so the channel's total is kept. The division drops
        // fractions, so a difference of 1 no longer changes.
        a = static_cast<uint8_t>(a + d);
        b = static_cast<uint8_t>(b - d);
    };
    for (const Contact& c : m_contacts)
    {
        // Here both particles must carry the flag, unlike the solvers that test the merged contact
        // flags.
        if (!(m_flags[c.a] & m_flags[c.b] & PARTICLE_COLOUR_MIXING)) continue;
        ParticleColour& a = m_colour[c.a];
        ParticleColour& b = m_colour[c.b];
        blend(a.r, b.r);
        blend(a.g, b.g);
        blend(a.b, b.b);
        blend(a.a, b.a);
    }
}

// Turns crowding into pressure and pressure into a push along each contact. A weight of 3 gives 3
// - 1 = 2 units of perWeight, unless the cap of a quarter of the critical pressure is lower.
// Powder gets none, as SolvePowder does its repelling.
void CParticleSystem::SolvePressure(float dt)
{
    const float critical = Diameter() / dt;
    const float criticalPressure = settings.density * critical * critical;
    const float perWeight = settings.pressure * criticalPressure;
    const float maxPressure = MaxParticlePressure * criticalPressure;
    for (int i = 0; i < Count(); ++i)
    {
        const float w = std::min(m_weight[i], MaxParticleWeight);
        const float h = perWeight * std::max(0.0f, w - MinParticleWeight);
        m_accumulation[i] = (m_flags[i] & PARTICLE_POWDER) ? 0 : std::min(h, maxPressure);
    }
    const float perPressure = dt / (settings.density * Diameter());
    const float invMass = InverseParticleMass();
    for (const BodyContact& c : m_bodyContacts)
    {
        const int a = c.index;
        // A body has no pressure of its own, so its side is stood in for by the contact weight.
        const float h = m_accumulation[a] + perWeight * c.weight;
        const b2Vec2 f = perPressure * c.weight * c.mass * h * c.normal;
        // A wall particle keeps its velocity, yet the body still receives the full push.
        if (!(m_flags[a] & PARTICLE_WALL)) m_velocity[a] -= invMass * f;
        Push(c.body, f, m_position[a]);
    }
    for (const Contact& c : m_contacts)
    {
        const float h = m_accumulation[c.a] + m_accumulation[c.b];
        const b2Vec2 f = perPressure * c.weight * h * c.normal;
        m_velocity[c.a] -= f;
        m_velocity[c.b] += f;
    }
}

// Takes away part of the speed at which two sides close in. Normals point from the first side to
// the second, so a negative vn means approaching; separating contacts are left alone so that
// nothing is held together.
void CParticleSystem::SolveDamping(float dt)
{
    const float linear = settings.damping;
    const float quadratic = dt / Diameter();
    const float invMass = InverseParticleMass();
    for (const BodyContact& c : m_bodyContacts)
    {
        const int a = c.index;
        const b2Vec2& p = m_position[a];
        const b2Vec2 v = c.body->GetLinearVelocityFromWorldPoint(p) - m_velocity[a];
        const float vn = b2Dot(v, c.normal);
        if (vn >= 0) continue;
        const float damping = std::max(linear * c.weight, std::min(-quadratic * vn, 0.5f));
        const b2Vec2 f = damping * c.mass * vn * c.normal;
        if (!(m_flags[a] & PARTICLE_WALL)) m_velocity[a] += invMass * f;
        Push(c.body, -f, p);
    }
    for (const Contact& c : m_contacts)
    {
        const b2Vec2 v = m_velocity[c.b] - m_velocity[c.a];
        const float vn = b2Dot(v, c.normal);
        if (vn >= 0) continue;
        // Slow approach is damped by the linear share, fast approach by one that grows with speed.
        // Closing at 0.3 diameters a step gives 0.3, and the quadratic part stops at 0.5: as both
        // particles change by f, that already cancels the whole closing speed.
        const float damping = std::max(linear * c.weight, std::min(-quadratic * vn, 0.5f));
        const b2Vec2 f = damping * vn * c.normal;
        m_velocity[c.a] += f;
        m_velocity[c.b] -= f;
    }
}

// Works on where the ends will be after this step. With rest length 1, predicted length 1.5 and
// spring times strength 0.25, each end gains 0.125 / dt toward the other, so the stretch shrinks
// from 0.5 to 0.25.
void CParticleSystem::SolvePairs(float dt)
{
    const float invDt = 1 / dt;
    for (const Pair& p : m_pairs)
    {
        const b2Vec2 pa = m_position[p.a] + dt * m_velocity[p.a];
        const b2Vec2 pb = m_position[p.b] + dt * m_velocity[p.b];
        const b2Vec2 d = pb - pa;
        const float r1 = d.Length();
        // Ends that meet have no direction to push along, and the division by r1 would fail.
        if (r1 == 0) continue;
        const b2Vec2 f = (invDt * settings.spring * p.strength * (p.distance - r1) / r1) * d;
        m_velocity[p.a] -= f;
        m_velocity[p.b] += f;
    }
}

// Each triangle's corners are pulled toward its rest shape turned to fit where they are going.
void CParticleSystem::SolveTriads(float dt)
{
    const float strength = settings.elastic / dt;
    for (const Triad& t : m_triads)
    {
        b2Vec2 pa = m_position[t.a] + dt * m_velocity[t.a];
        b2Vec2 pb = m_position[t.b] + dt * m_velocity[t.b];
        b2Vec2 pc = m_position[t.c] + dt * m_velocity[t.c];
        const b2Vec2 mid = (1.0f / 3) * (pa + pb + pc);
        pa -= mid;
        pb -= mid;
        pc -= mid;
        b2Rot r;
        // These sums are the sine and cosine of the best fitting turn, both scaled by the same
        // length. If the corner at (1, 0) has gone to (0, 1), it adds 1 to the sine and 0 to the
        // cosine, a quarter turn.
        r.s = b2Cross(t.pa, pa) + b2Cross(t.pb, pb) + b2Cross(t.pc, pc);
        r.c = b2Dot(t.pa, pa) + b2Dot(t.pb, pb) + b2Dot(t.pc, pc);
        const float rr = r.s * r.s + r.c * r.c;
        // A collapsed triangle has no defined turn, and values that are not finite would spread to
        // its corners, so it is left alone for this step.
        if (!(rr > 0) || !std::isfinite(rr)) continue;
        const float inv = 1 / std::sqrt(rr);
        r.s *= inv;
        r.c *= inv;
        const float k = strength * t.strength;
        // Both sets of offsets are centred on zero, so apart from rounding the three changes
        // cancel and the triangle's total momentum is kept.
        m_velocity[t.a] += k * (b2Mul(r, t.pa) - pa);
        m_velocity[t.b] += k * (b2Mul(r, t.pb) - pb);
        m_velocity[t.c] += k * (b2Mul(r, t.pc) - pc);
    }
}

// Caps the speed at one diameter per step, the distance CollideWith allows for when it picks
// cells. Doubles keep the square of a large but finite float from overflowing.
void CParticleSystem::LimitVelocity(float dt)
{
    const double critical = static_cast<double>(Diameter()) / dt;
    for (b2Vec2& v : m_velocity)
    {
        const double vv = static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y;
        if (vv <= critical * critical) continue;
        // An overflowed or undefined speed stops rather than carry into the library's casts.
        if (!std::isfinite(vv))
        {
            v.SetZero();
            continue;
        }
        const double k = critical / std::sqrt(vv);
        v.Set(static_cast<float>(v.x * k), static_cast<float>(v.y * k));
    }
}

void CParticleSystem::SolveCollision(float dt)
{
    if (Count() == 0) return;
    b2AABB box;
    box.lowerBound = box.upperBound = m_position[0];
    // The box covers the start and end of every path, so a fixture a particle would cross is found
    // even if it ends up beyond it.
    for (int i = 0; i < Count(); ++i)
    {
        const b2Vec2 p2 = m_position[i] + dt * m_velocity[i];
        box.lowerBound = b2Min(box.lowerBound, b2Min(m_position[i], p2));
        box.upperBound = b2Max(box.upperBound, b2Max(m_position[i], p2));
    }
    CCollisionQuery query(this, dt);
    m_world->QueryAABB(&query, box);
}

// Casts a ray along each particle's path and shortens its velocity so that it stops at the
// surface. With several fixtures in turn, a later one sees the already shortened path. Cells come
// from the starting positions, which have not moved since SortProxies.
void CParticleSystem::CollideWith(b2Fixture* fixture, float dt)
{
    b2Body* body = fixture->GetBody();
    const float diameter = Diameter(), invDiameter = 1 / diameter;
    const float mass = ParticleMass();
    const int children = fixture->GetShape()->GetChildCount();
    for (int child = 0; child < children; ++child)
    {
        const b2AABB& aabb = fixture->GetAABB(child);
        // A particle moves at most one diameter a sub-step.
        const int x0 = Cell(aabb.lowerBound.x - diameter, invDiameter);
        const int y0 = Cell(aabb.lowerBound.y - diameter, invDiameter);
        const int x1 = Cell(aabb.upperBound.x + diameter, invDiameter);
        const int y1 = Cell(aabb.upperBound.y + diameter, invDiameter);
        auto visit = [&](int i)
        {
            // Step sets wall particles to rest before moving them, so their path does not matter.
            if (m_flags[i] & PARTICLE_WALL) return;
            b2Vec2& v = m_velocity[i];
            // A particle at rest would give a ray without length.
            if (v.x == 0 && v.y == 0) return;
            b2RayCastInput input;
            input.p1 = m_position[i];
            input.p2 = m_position[i] + dt * v;
            input.maxFraction = 1;
            b2RayCastOutput output;
            if (!fixture->RayCast(&output, input, child)) return;
            // The target is backed off along the surface normal by a small slop, so the particle
            // does not stop exactly on the surface.
            const b2Vec2 p =
                (1 - output.fraction) * input.p1 + output.fraction * input.p2 + b2_linearSlop * output.normal;
            const b2Vec2 stopped = (1 / dt) * (p - input.p1);
            // The body receives the momentum the particle loses, so it must be computed before v
            // is replaced.
            Push(body, mass * (v - stopped), p);
            v = stopped;
        };
        // As with body contacts, looking through every particle is cheaper than searching more
        // rows than there are particles.
        if (static_cast<int64_t>(y1) - y0 > Count())
        {
            for (int i = 0; i < Count(); ++i)
                visit(i);
        }
        else
            ForEachInCells(m_proxies, x0, y0, x1, y1, visit);
    }
}

// Replaces the separate velocities of a rigid group with the motion of one solid body that has the
// same mean velocity and spin, so its shape holds.
void CParticleSystem::SolveRigid(float dt)
{
    for (CParticleGroup* g : m_groups)
    {
        if (!(g->groupFlags & PARTICLE_GROUP_RIGID) || g->Count() == 0) continue;
        const Statistics s = GroupStatistics(*g);
        const b2Rot rotation(dt * s.angularVelocity);
        // Turns about the centre and then shifts: applied to the centre itself it gives centre +
        // dt * linearVelocity. The group's transform is moved by the same change and so follows
        // the particles.
        const b2Transform change(s.centre + dt * s.linearVelocity - b2Mul(rotation, s.centre), rotation);
        g->transform = b2Mul(change, g->transform);
        const float invDt = 1 / dt;
        for (int i = g->first; i < g->last; ++i)
            m_velocity[i] = invDt * (b2Mul(change, m_position[i]) - m_position[i]);
    }
}

// Advances the system by one step and applies the counter-impulses to the bodies it touches.
// Solvers whose flag no particle carries are skipped.
void CParticleSystem::Step(float dt, const b2Vec2& gravity)
{
    // A zero, negative or NaN step does nothing at all, so marked particles also stay, and the
    // divisions by dt below are defined.
    if (!(dt > 0)) return;
    RemoveZombies();
    const int n = Count();
    if (n == 0) return;
    // Merged only after the removal, so flags of particles that are gone do not start a solver.
    m_allFlags = 0;
    for (uint32_t f : m_flags)
        m_allFlags |= f;
    uint32_t groupFlags = 0;
    for (const CParticleGroup* g : m_groups)
        groupFlags |= g->groupFlags;
    const auto size = static_cast<size_t>(n);
    // The solvers index these by particle and never grow them, so they must match the count before
    // the first one runs.
    m_weight.resize(size);
    m_accumulation.resize(size);
    m_accumulation2.resize(size);

    SortProxies();
    FindContacts();
    FindBodyContacts();
    ComputeWeights();
    if (m_allFlags & PARTICLE_VISCOUS) SolveViscous();
    if (m_allFlags & PARTICLE_POWDER) SolvePowder(dt);
    if (m_allFlags & PARTICLE_TENSILE) SolveTensile(dt);
    if (m_allFlags & PARTICLE_COLOUR_MIXING) SolveColourMixing();
    const b2Vec2 fall = (dt * settings.gravityScale) * gravity;
    // Gravity comes before damping, pairs and triads, so that those already see the fall and can
    // resist it within the same step.
    for (b2Vec2& v : m_velocity)
        v += fall;
    SolvePressure(dt);
    SolveDamping(dt);
    if (!m_pairs.empty()) SolvePairs(dt);
    if (!m_triads.empty()) SolveTriads(dt);
    // Has to follow the forces and precede the collision test, which searches only one diameter
    // around a fixture.
    LimitVelocity(dt);
    SolveCollision(dt);
    // Comes after the collision test, so that the group as a whole takes up the stops its
    // particles met.
    if (groupFlags & PARTICLE_GROUP_RIGID) SolveRigid(dt);
    // Contacts, pairs and rigid motion may have given wall particles a velocity; clearing it last
    // keeps them in place.
    if (m_allFlags & PARTICLE_WALL)
        for (int i = 0; i < n; ++i)
            if (m_flags[i] & PARTICLE_WALL) m_velocity[i].SetZero();
    for (int i = 0; i < n; ++i)
        m_position[i] += dt * m_velocity[i];
    // Bodies may go before the next step: no contact keeps one.
    m_bodyContacts.clear();
}
