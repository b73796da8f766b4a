// World controllers and the polygon builder.
#include "Random.h"
#include "UPhysics2DControllers.h"
#include "UPhysics2DHelper.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>
#include <vector>

namespace {
// One 60 Hz step; forcesOn divides velocity changes by it.
constexpr float Dt = 1.0f / 60.0f;

// A box of side 2 × half and density 1, so half 0.5 gives mass 1 and half 1 gives mass 4.
b2Body *addBox(Tb2World &w, b2BodyType type, b2Vec2 pos, float half = 0.5f)
{
    b2BodyDef def;
    def.type = type;
    def.position = pos;
    b2Body *b = w.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(half, half);
    b->CreateFixture(&box, 1.0f);
    return b;
}

// A body of mass 1 that touches nothing (a sensor).
b2Body *addPoint(Tb2World &w, b2Vec2 pos)
{
    // The sensor flag lets two such points share a position without a contact pushing them apart.
    b2Body *b = addBox(w, b2_dynamicBody, pos);
    b->GetFixtureList()->SetSensor(true);
    return b;
}

// The forces applied since the last step, read back from the velocities of one
// plain world step (without the controllers), the world's gravity taken out.
std::vector<b2Vec2> forcesOn(Tb2World &w, std::initializer_list<b2Body *> bodies)
{
    std::vector<b2Vec2> v0;
    for (b2Body *b : bodies)
        v0.push_back(b->GetLinearVelocity());
    // The base class's Step keeps the controllers from adding more force while the forces are
    // read; the bodies move, so each call reads one controller step's forces.
    w.b2World::Step(Dt, 6, 5);
    std::vector<b2Vec2> f;
    size_t i = 0;
    for (b2Body *b : bodies)
        f.push_back((b->GetMass() / Dt) * (b->GetLinearVelocity() - v0[i++]) - b->GetMass() * w.GetGravity());
    return f;
}

// Counts its steps.
class CountingController : public Tb2Controller {
public:
    // Counts calls only; it applies nothing to its bodies.
    void Step(const Tb2TimeStep &) override { ++steps; }
    int steps = 0;
};

// Tells when it is freed.
class WatchedExplosion : public Tb2ExplosionController {
public:
    explicit WatchedExplosion(bool *freed) : freed(freed) {}
    // Sets the flag the test owns, so a test sees whether the explosion was deleted.
    ~WatchedExplosion() override { *freed = true; }
    bool *freed;
};

int controllersOf(const b2Body *b)
{
    int n = 0;
    // Follows the body's edges through nextController, one edge per controller holding it.
    for (Pb2ControllerEdge e = BodyControllerList(b); e; e = e->nextController)
        ++n;
    return n;
}

std::vector<b2Body *> bodiesOf(const Tb2Controller &c)
{
    std::vector<b2Body *> out;
    // Head first; adding pushes at the head, so bodies added a, b, c list as c, b, a.
    for (Pb2ControllerEdge e = c.GetBodyList(); e; e = e->nextBody)
        out.push_back(e->body);
    return out;
}

Tb2TimeStep stepOf(float dt)
{
    Tb2TimeStep s{};
    s.dt = dt;
    // A zero dt gives inv_dt 0 instead of a division by zero; tests pass this to a controller's
    // Step directly, outside any world step.
    s.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    s.velocityIterations = 6;
    s.positionIterations = 5;
    return s;
}
}  // namespace

TEST(Controllers, TwoControllersOnOneBodyAndRemoval)
{
    Tb2World w(b2Vec2(0.0f, 9.8f));
    CountingController first, second;
    w.AddController(&first);
    // AddController pushes at the head, so second comes first in the list.
    w.AddController(&second);
    EXPECT_EQ(w.m_controllerCount, 2);
    EXPECT_EQ(w.m_controllerList, &second);  // pushed at the head
    EXPECT_EQ(second.GetNext(), &first);
    EXPECT_EQ(first.GetWorld(), &w);

    b2Body *b = addBox(w, b2_dynamicBody, {0, 0});
    first.AddBody(b);
    // Each AddBody also pushes an edge onto the body's own list, so the body lists second before
    // first.
    second.AddBody(b);
    EXPECT_EQ(controllersOf(b), 2);
    EXPECT_EQ(BodyControllerList(b)->controller, &second);

    w.Step(Dt, 6, 5);
    EXPECT_EQ(first.steps, 1);
    EXPECT_EQ(second.steps, 1);

    // Removal relinks the neighbours: second is left alone with no previous controller.
    w.RemoveController(&first);
    EXPECT_EQ(w.m_controllerCount, 1);
    EXPECT_EQ(w.m_controllerList, &second);
    EXPECT_EQ(second.m_prev, nullptr);
    w.Step(Dt, 6, 5);
    w.Step(0.0f, 6, 5);  // no solver step, no controller step
    EXPECT_EQ(first.steps, 1);
    EXPECT_EQ(second.steps, 2);

    // RemoveBody unlinks both sides: first's count drops and the body keeps only its edge to
    // second.
    first.RemoveBody(b);
    EXPECT_EQ(first.m_bodyCount, 0);
    EXPECT_EQ(controllersOf(b), 1);
    EXPECT_EQ(BodyControllerList(b)->controller, &second);
    // first and second are declared after w and so destroyed before it; this leaves the world with
    // no controllers by then.
    w.RemoveController(&second);
}

TEST(Controllers, DestroyingABodyUnlinksItFromEveryController)
{
    // Both controllers outlive the world declared in the inner block.
    Tb2ExplosionController boom;
    CountingController other;
    {
        Tb2World w(b2Vec2(0.0f, 9.8f));
        w.AddController(&boom);
        w.AddController(&other);
        boom.SetEnergy(500);
        b2Body *a = addBox(w, b2_dynamicBody, {0, 0});
        b2Body *b = addBox(w, b2_dynamicBody, {2, 0});
        b2Body *c = addBox(w, b2_dynamicBody, {4, 0});
        for (b2Body *x : {a, b, c}) {
            boom.AddBody(x);
            other.AddBody(x);
        }
        w.DestroyBody(b);  // from the middle of both lists
        EXPECT_EQ(boom.m_bodyCount, 2);
        EXPECT_EQ(other.m_bodyCount, 2);
        // Both lists read c, a: b was unlinked from the middle and the head stays the last body
        // added.
        EXPECT_EQ(bodiesOf(boom), (std::vector<b2Body *>{c, a}));
        EXPECT_EQ(bodiesOf(other), (std::vector<b2Body *>{c, a}));
        EXPECT_EQ(controllersOf(a), 2);

        // Clear unlinks every body of other, so a keeps only its edge to boom.
        other.Clear();
        EXPECT_EQ(other.m_bodyCount, 0);
        EXPECT_EQ(controllersOf(a), 1);
        EXPECT_EQ(BodyControllerList(a)->controller, &boom);
        w.RemoveController(&other);
        // The world goes first: its bodies leave the explosion, which stays with its owner.
    }
    EXPECT_EQ(boom.m_bodyCount, 0);
    EXPECT_EQ(boom.GetBodyList(), nullptr);
}

TEST(Controllers, ExplosionTakesDynamicBodiesOnly)
{
    Tb2World w(b2Vec2(0.0f, 0.0f));
    Tb2ExplosionController boom;
    w.AddController(&boom);
    for (b2BodyType t : {b2_staticBody, b2_kinematicBody}) {
        b2Body *b = addBox(w, t, {0, 0});
        // Static and kinematic bodies are turned away without an edge on either side; only the
        // dynamic body below is counted.
        boom.AddBody(b);
        EXPECT_EQ(boom.m_bodyCount, 0);
        EXPECT_EQ(controllersOf(b), 0);
    }
    boom.AddBody(addBox(w, b2_dynamicBody, {0, 0}));
    EXPECT_EQ(boom.m_bodyCount, 1);
    w.RemoveController(&boom);
}

TEST(Controllers, ExplosionEnergy)
{
    Tb2World w(b2Vec2(0.0f, 0.0f));
    Tb2ExplosionController boom;
    w.AddController(&boom);
    b2Body *a = addBox(w, b2_dynamicBody, {0, 0});  // mass 1
    b2Body *b = addBox(w, b2_dynamicBody, {3, 0}, 1.0f);  // mass 4

    // Not fixed: each held body adds mass x [100, 196).
    boom.AddBody(a);
    // a alone, mass 1, gives [100, 196); b's mass 4 adds [400, 784), so the sum falls in [500,
    // 980).
    EXPECT_GE(boom.Energy(), 100.0);
    EXPECT_LT(boom.Energy(), 196.0);
    boom.AddBody(b);
    EXPECT_GE(boom.Energy(), 500.0);
    EXPECT_LT(boom.Energy(), 980.0);
    // Removing b recomputes the energy from a alone.
    boom.RemoveBody(b);
    EXPECT_LT(boom.Energy(), 196.0);

    // Fixed: never recomputed, and the random sequence is left alone.
    boom.SetEnergy(500);
    // Seed 7, draw once to learn the first value, reseed; had any call below drawn a number,
    // Random() at the end would return a later value.
    platform::Randomize(7);
    const double expected = Random();
    platform::Randomize(7);
    boom.AddBody(b);
    boom.RemoveBody(a);
    // Destroying a held body also leaves a fixed energy unchanged.
    w.DestroyBody(b);
    EXPECT_EQ(boom.Energy(), 500.0);
    EXPECT_EQ(Random(), expected);

    // Reset takes every body out and lets the energy follow the bodies again.
    boom.AddBody(a);
    boom.Trigger();
    // Reset also unlinks a and clears the triggered, exploded and energy-set flags.
    boom.Reset();
    EXPECT_EQ(boom.m_bodyCount, 0);
    EXPECT_FALSE(boom.FTriggered || boom.FExploded || boom.FEnergySet);
    EXPECT_EQ(controllersOf(a), 0);
    w.RemoveController(&boom);
}

TEST(Controllers, UntriggeredExplosionNeverTouchesItsBodies)
{
    // Two identical worlds, one with the explosion holding every body.
    Tb2World plain(b2Vec2(0.0f, 9.8f)), held(b2Vec2(0.0f, 9.8f));
    Tb2ExplosionController boom;
    held.AddController(&boom);
    boom.SetEnergy(500);
    std::vector<b2Body *> p, h;
    for (int i = 0; i < 5; ++i) {
        p.push_back(addBox(plain, b2_dynamicBody, {float(i) * 0.7f, float(i) * 0.3f}));
        h.push_back(addBox(held, b2_dynamicBody, {float(i) * 0.7f, float(i) * 0.3f}));
        boom.AddBody(h.back());
    }
    // 120 steps is two simulated seconds; positions and angles must match exactly, not just
    // closely.
    for (int s = 0; s < 120; ++s) {
        plain.Step(Dt, 6, 5);
        held.Step(Dt, 6, 5);
    }
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p[i]->GetPosition(), h[i]->GetPosition());
        EXPECT_EQ(p[i]->GetAngle(), h[i]->GetAngle());
    }
    EXPECT_FALSE(boom.Exploded());
    held.RemoveController(&boom);
}

TEST(Controllers, TriggeredExplosion)
{
    struct Case {
        const char *name;
        std::vector<b2Vec2> at;
        bool autoFree;
    } cases[] = {
        {"one body", {{0, 0}}, false},
        {"one body, freed", {{0, 0}}, true},
        {"two bodies", {{0, 0}, {3, 0}}, false},
        {"coincident centres", {{1, 1}, {1, 1}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tb2World w(b2Vec2(0.0f, 0.0f));
        CountingController after;
        bool freed = false;
        // Heap-allocated because with autoFree the explosion is deleted during the step; freed
        // records whether that happened.
        auto *boom = new WatchedExplosion(&freed);
        w.AddController(&after);
        w.AddController(boom);  // steps first
        boom->SetEnergy(500);
        boom->SetAutoFree(c.autoFree);
        std::vector<b2Body *> bodies;
        for (b2Vec2 p : c.at) {
            bodies.push_back(addBox(w, b2_dynamicBody, p));
            boom->AddBody(bodies.back());
        }
        boom->Trigger();
        w.Step(Dt, 6, 5);
        // The other controller still steps in the same world step, whether or not the explosion
        // was freed.
        EXPECT_EQ(after.steps, 1);
        EXPECT_EQ(freed, c.autoFree);
        // A freed explosion is also unlinked from the world, leaving after at the head.
        EXPECT_EQ(w.m_controllerCount, c.autoFree ? 1 : 2);
        EXPECT_EQ(w.m_controllerList, c.autoFree ? static_cast<Tb2Controller *>(&after) : boom);
        for (b2Body *b : bodies) {
            // Coincident centres give no line to push along, yet every velocity must stay finite.
            EXPECT_TRUE(b->GetLinearVelocity().IsValid());
            EXPECT_TRUE(std::isfinite(b->GetAngularVelocity()));
        }
        // Both boxes have mass 1, so zero net momentum means equal and opposite x velocities, the
        // body at x = 0 going left.
        if (c.at.size() == 2 && !(c.at[0] == c.at[1])) {
            // Pushed apart along the line of centres, with no net momentum.
            const b2Vec2 va = bodies[0]->GetLinearVelocity(), vb = bodies[1]->GetLinearVelocity();
            EXPECT_LT(va.x, 0.0f);
            EXPECT_GT(vb.x, 0.0f);
            EXPECT_NEAR(va.x + vb.x, 0.0f, 1e-3f);
            EXPECT_NEAR(bodies[0]->GetAngularVelocity() + bodies[1]->GetAngularVelocity(), 0.0f, 1e-3f);
        }
        if (!c.autoFree) {
            EXPECT_TRUE(boom->Exploded());
            // Exploded: later steps leave the bodies alone.
            const b2Vec2 v = bodies[0]->GetLinearVelocity();
            // Zero gravity and no touching boxes: any change of velocity here would come from the
            // explosion.
            w.Step(Dt, 6, 5);
            EXPECT_EQ(bodies[0]->GetLinearVelocity(), v);
            w.RemoveController(boom);
            // Not freed during the step, so the test removes and deletes it itself.
            delete boom;
        }
        w.RemoveController(&after);
    }
}

TEST(Controllers, TwoBodiesEachTakeTheWholeEnergyOfTheirPair)
{
    // With two bodies the one pair gets all of the energy: E = energy x
    // [0.9, 1.1), of which [80 %, 90 %] pushes along the line of centres.
    Tb2World w(b2Vec2(0.0f, 0.0f));
    Tb2ExplosionController boom;
    w.AddController(&boom);
    b2Body *a = addBox(w, b2_dynamicBody, {0, 0});             // mass 1
    b2Body *b = addBox(w, b2_dynamicBody, {3, 0}, 1.0f);       // mass 4
    boom.AddBody(a);
    boom.AddBody(b);
    boom.SetEnergy(500);
    boom.Trigger();
    boom.Step(stepOf(Dt));  // read before a world step caps the speeds
    // With energy 500, each momentum must lie in [0.8 × 0.9 × 500, 0.9 × 1.1 × 500] = [360, 495],
    // within 0.1.
    const float pa = a->GetMass() * a->GetLinearVelocity().Length();
    const float pb = b->GetMass() * b->GetLinearVelocity().Length();
    for (float p : {pa, pb}) {
        EXPECT_GE(p, 0.8f * 0.9f * 500.0f - 0.1f);
        EXPECT_LE(p, 0.9f * 1.1f * 500.0f + 0.1f);
    }
    // Equal momenta with masses 1 and 4 mean a moves four times as fast as b.
    EXPECT_NEAR(pa, pb, 1e-3f * pa);
    w.RemoveController(&boom);
}

TEST(Controllers, GravityPullsPairsAndSkipsCoincidentCentres)
{
    Tb2World w(b2Vec2(0.0f, 0.0f));
    Tb2GravityController g;
    w.AddController(&g);
    b2Body *a = addPoint(w, {0, 0});
    b2Body *b = addPoint(w, {2, 0});
    // same sits exactly on b, so that pair is at zero distance.
    b2Body *same = addPoint(w, {2, 0});
    g.AddBody(b);
    g.AddBody(same);
    g.Step(stepOf(Dt));
    // The coincident pair adds no force to either body.
    for (b2Vec2 f : forcesOn(w, {b, same}))
        EXPECT_EQ(f, b2Vec2(0.0f, 0.0f));

    // Clear empties the controller before the second pair is added.
    g.Clear();
    g.AddBody(a);
    g.AddBody(b);
    g.Step(stepOf(Dt));
    // G m m / r^2 = 0.5 / 4 towards each other.
    const std::vector<b2Vec2> f = forcesOn(w, {a, b});
    // a at x = 0 is pulled toward b in +x, and b back toward a by the same amount.
    EXPECT_NEAR(f[0].x, 0.125f, 1e-4f);
    EXPECT_NEAR(f[1].x, -0.125f, 1e-4f);
    EXPECT_NEAR(f[0].y, 0.0f, 1e-6f);
    w.RemoveController(&g);
}

TEST(Controllers, TensorDamping)
{
    Tb2World w(b2Vec2(0.0f, 0.0f));
    Tb2TensorDampingController d;
    // Damping 2 along x and 0 along y; maxTimestep comes out 1/2 = 0.5.
    d.SetAxisAligned(2.0, 0.0);
    EXPECT_EQ(d.maxTimestep, 0.5);
    b2Body *b = addBox(w, b2_dynamicBody, {0, 0});
    b->SetLinearVelocity({1.0f, 1.0f});
    d.AddBody(b);
    d.Step(stepOf(0.0f));
    EXPECT_EQ(b->GetLinearVelocity(), b2Vec2(1.0f, 1.0f));
    d.Step(stepOf(Dt));
    // x loses 2 × dt of its value, 1 − 2/60 ≈ 0.9667; y has no damping.
    EXPECT_FLOAT_EQ(b->GetLinearVelocity().x, 1.0f - 2.0f * Dt);
    EXPECT_FLOAT_EQ(b->GetLinearVelocity().y, 1.0f);
    d.Step(stepOf(2.0f));  // capped at maxTimestep: x damped to 0
    // 2 s is cut to 0.5, and 0.9667 × (1 − 2 × 0.5) = 0.
    EXPECT_NEAR(b->GetLinearVelocity().x, 0.0f, 1e-6f);

    d.SetAxisAligned(0.0, 0.0);
    // With no damping on either axis, maxTimestep is 0.
    EXPECT_EQ(d.maxTimestep, 0.0);
}

TEST(Controllers, ConstantAccelerationAndForce)
{
    Tb2World w(b2Vec2(0.0f, 0.0f));
    Tb2ConstantAccelController acc;
    acc.A = {0.0, 6.0};
    b2Body *moving = addBox(w, b2_dynamicBody, {0, 0});
    b2Body *fixed = addBox(w, b2_staticBody, {5, 0});
    acc.AddBody(moving);
    acc.AddBody(fixed);
    acc.Step(stepOf(0.5f));
    // Δv = A × dt = (0, 6) × 0.5 = (0, 3) for the dynamic box; the static one is held but not
    // moved.
    EXPECT_EQ(moving->GetLinearVelocity(), b2Vec2(0.0f, 3.0f));
    EXPECT_EQ(fixed->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));

    Tb2ConstantForceController force;
    force.F = {2.0, -1.0};
    force.AddBody(moving);
    force.Step(stepOf(Dt));
    // Gravity is zero here, so the force read back is F itself.
    const b2Vec2 f = forcesOn(w, {moving})[0];
    EXPECT_NEAR(f.x, 2.0f, 1e-4f);
    EXPECT_NEAR(f.y, -1.0f, 1e-4f);
}

TEST(Controllers, SubmergedArea)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);  // 2 x 2 around the origin
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    const b2Transform at(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
    const TVector2 up{0.0, -1.0};  // below the surface: -y < offset, i.e. y > -offset
    struct Case {
        const b2Shape *shape;
        double offset, area, cy;
    } cases[] = {
        {&box, 2.0, 4.0, 0.0},      // wholly under
        {&box, -1.0, 0.0, 0.0},     // wholly above
        {&box, 0.0, 2.0, 0.5},      // lower half
        {&circle, 1.0, M_PI, 0.0},  // touching from below: all of it
        {&circle, -1.0, 0.0, 0.0},
        {&circle, 0.0, M_PI / 2, 4.0 / (3.0 * M_PI)},
    };
    for (const Case &c : cases) {
        TVector2 centroid;
        // Offset 0: the box's lower half has area 2 × 1 = 2 and centroid y 0.5; the circle's lower
        // half has area π/2 and centroid 4/(3π) ≈ 0.424.
        const double area = ComputeSubmergedArea(*c.shape, up, c.offset, at, centroid);
        EXPECT_NEAR(area, c.area, 1e-6);
        // The centroid is checked only when something is submerged.
        if (area > 0.0) {
            EXPECT_NEAR(centroid.x, 0.0, 1e-6);
            EXPECT_NEAR(centroid.y, c.cy, 1e-6);
        }
    }
}

TEST(Controllers, BuoyancyLiftsAndWindPushes)
{
    Tb2World w(b2Vec2(0.0f, 10.0f));
    Tb2BuoyancyController water;
    water.normal = {0.0, -1.0};
    water.offset = 0.0;  // the surface is y = 0, y grows down
    w.AddController(&water);
    b2Body *b = addBox(w, b2_dynamicBody, {0.0f, 0.0f});  // half under
    water.AddBody(b);
    water.Step(stepOf(Dt));
    b2Vec2 f = forcesOn(w, {b})[0];
    EXPECT_NEAR(f.x, 0.0f, 1e-4f);
    EXPECT_NEAR(f.y, -0.5f * 10.0f, 1e-3f);  // -density x area x gravity

    // A sleeping body is left where it lies: no force, and it stays asleep.
    b->SetAwake(false);
    // A step on a sleeping body adds no force and must not wake it.
    water.Step(stepOf(Dt));
    EXPECT_FALSE(b->IsAwake());
    w.RemoveController(&water);

    Tb2WindController wind;
    // Neither wind controller is added to the world; each acts only through its direct Step call.
    b2Body *plate = addBox(w, b2_dynamicBody, {5.0f, 5.0f});
    wind.AddBody(plate);
    wind.Step(stepOf(Dt));  // (10, 0) by default on a face 1 high
    f = forcesOn(w, {plate})[0];
    EXPECT_NEAR(f.x, 10.0f, 1e-3f);
    EXPECT_NEAR(f.y, 0.0f, 1e-3f);

    // A circle meets the wind with its whole diameter.
    b2BodyDef ballDef;
    ballDef.type = b2_dynamicBody;
    ballDef.position.Set(-5.0f, 5.0f);
    b2Body *ball = w.CreateBody(&ballDef);
    b2CircleShape round;
    round.m_radius = 1.5f;
    ball->CreateFixture(&round, 1.0f);
    Tb2WindController gust;
    gust.AddBody(ball);
    // A circle of radius 1.5 meets the wind with a diameter of 3, so 3 × 10 = 30.
    gust.Step(stepOf(Dt));
    f = forcesOn(w, {ball})[0];
    EXPECT_NEAR(f.x, 30.0f, 1e-2f);
    EXPECT_NEAR(f.y, 0.0f, 1e-3f);

    TVector2 sum;
    b2EdgeShape edge;
    edge.SetTwoSided({0.0f, 0.0f}, {0.0f, 2.0f});
    const b2Transform origin(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
    Tb2WindController::EdgeShapeForce(edge, origin, {-3.0, 4.0}, sum);
    EXPECT_NEAR(sum.x, -6.0, 1e-6);  // one face takes the wind: |wx x 2|, against +x
    EXPECT_NEAR(sum.y, 0.0, 1e-6);
}

TEST(PolygonBuilder, RegularPolygons)
{
    // Side counts outside 3 to 8 and a zero radius are refused.
    EXPECT_FALSE(BuildRegularPolygonShape(2, 1.0f));
    EXPECT_FALSE(BuildRegularPolygonShape(9, 1.0f));
    EXPECT_FALSE(BuildRegularPolygonShape(3, 0.0f));  // Box2D would abort on it

    // 0.57735 ≈ 1/√3, the circumradius of an equilateral triangle with side 1, so the sides come
    // out 0.15.
    const float r = 0.15f * 0.57735f;
    const auto tri = BuildRegularPolygonShape(3, r);
    ASSERT_TRUE(tri);
    ASSERT_EQ(tri->m_count, 3);
    // The first vertex sits on the +x axis at distance r.
    EXPECT_FLOAT_EQ(tri->m_vertices[0].x, r);
    EXPECT_FLOAT_EQ(tri->m_vertices[0].y, 0.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(b2Distance(tri->m_vertices[i], tri->m_vertices[(i + 1) % 3]), 0.15f, 1e-5f);
    EXPECT_NEAR(tri->m_centroid.x, 0.0f, 1e-6f);
    EXPECT_NEAR(tri->m_centroid.y, 0.0f, 1e-6f);

    const auto square = BuildRegularPolygonShape(4, 2.0f);
    ASSERT_TRUE(square);
    ASSERT_EQ(square->m_count, 4);
    for (int i = 0; i < 4; ++i) {
        const b2Vec2 v = square->m_vertices[i];
        // The square's corners lie on the axes at radius 2, not at (±√2, ±√2).
        EXPECT_NEAR(std::min(std::fabs(v.x), std::fabs(v.y)), 0.0f, 1e-6f);  // on an axis
        EXPECT_NEAR(v.Length(), 2.0f, 1e-6f);
    }
    ASSERT_TRUE(BuildRegularPolygonShape(8, 1.0f));
    EXPECT_EQ(BuildRegularPolygonShape(8, 1.0f)->m_count, 8);
}

TEST(PolygonBuilder, PointsBox2DWouldRefuse)
{
    const float nan = std::nanf("");
    struct Case {
        const char *name;
        std::vector<b2Vec2> pts;
        bool ok;
    } cases[] = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true},
        {"two points", {{0, 0}, {1, 0}}, false},
        {"nine points", std::vector<b2Vec2>(9, b2Vec2(0, 0)), false},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}}, false},
        {"one point thrice", {{1, 1}, {1, 1}, {1, 1}}, false},
        {"welded neighbours", {{0, 0}, {0.001f, 0}, {0, 0.001f}}, false},
        {"not a number", {{0, 0}, {1, 0}, {0, nan}}, false},
        {"square with a point inside", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}}, true},
        // Three hull corners, but an area of 16 epsilon: too thin for Box2D.
        {"sliver at the area bound", {{0, 0}, {2, 0}, {1, 16 * FLT_EPSILON}}, false},
        {"sliver just above it", {{0, 0}, {2, 0}, {1, 17 * FLT_EPSILON}}, true},
    };
    // A triangle with base 2 and apex height h has area h, so heights of 16 and 17 FLT_EPSILON
    // straddle the smallest area accepted; the square's inner point is left off the hull and the
    // rest still passes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        b2PolygonShape s;
        // A refused call must leave this 3 × 3 half-size box as it was: 4 vertices, the first at
        // distance 3√2.
        s.SetAsBox(3.0f, 3.0f);
        EXPECT_EQ(SetPolygonVertices(s, c.pts.data(), int32_t(c.pts.size())), c.ok);
        if (!c.ok) {
            EXPECT_EQ(s.m_count, 4);  // unchanged
            EXPECT_FLOAT_EQ(s.m_vertices[0].Length(), 3.0f * std::sqrt(2.0f));
        }
    }
}
