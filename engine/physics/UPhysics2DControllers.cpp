/*
 * Layers physics controllers over Box2D. The world subclass keeps a doubly linked list of
 * controllers, steps them before each Box2D step, and draws them after the world's debug draw.
 * Each controller holds bodies through edge records that sit on two lists at once: the
 * controller's body list, and a per-body list of controllers whose head lives in the body's
 * user-data pointer. Destroying a body through the world first removes it from every controller
 * holding it. The concrete controllers apply an explosion, buoyancy with drag, constant
 * acceleration or force, mutual gravity, tensor damping and wind.
 */
#include "UPhysics2DControllers.h"

#include "Random.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {
// The body's user-data pointer is read as the head of its controller-edge list, so it must not
// hold anything else while any controller holds the body.
Pb2ControllerEdge controllerListOf(b2Body *body)
{
    return reinterpret_cast<Pb2ControllerEdge>(body->GetUserData().pointer);
}
void setControllerList(b2Body *body, Pb2ControllerEdge head)
{
    body->GetUserData().pointer = reinterpret_cast<uintptr_t>(head);
}

// Narrows doubles to Box2D's floats; the controllers compute in double and convert only when
// calling Box2D.
b2Vec2 toB2(const TVector2 &v) { return b2Vec2(float(v.x), float(v.y)); }
TVector2 toV(const b2Vec2 &v) { return {double(v.x), double(v.y)}; }
TVector2 operator+(const TVector2 &a, const TVector2 &b) { return {a.x + b.x, a.y + b.y}; }
TVector2 operator-(const TVector2 &a, const TVector2 &b) { return {a.x - b.x, a.y - b.y}; }
TVector2 operator*(const TVector2 &a, double s) { return {a.x * s, a.y * s}; }
double dot(const TVector2 &a, const TVector2 &b) { return a.x * b.x + a.y * b.y; }

// The body's velocity plus dv, set the way Box2D sets it (static bodies keep
// theirs, a non-zero velocity wakes the body).
void addVelocity(b2Body *body, const TVector2 &dv)
{
    body->SetLinearVelocity(toB2(toV(body->GetLinearVelocity()) + dv));
}
}  // namespace

// The const_cast only lets the shared accessor be reused; the body is only read.
Pb2ControllerEdge BodyControllerList(const b2Body *body)
{
    return controllerListOf(const_cast<b2Body *>(body));
}

// ---- World ----

Tb2World::Tb2World(const b2Vec2 &gravity) : b2World(gravity) {}

Tb2World::~Tb2World()
{
    // Each DestroyBody removes the current head, so taking the list head again walks every body;
    // going through the override unlinks each one from its controllers first.
    while (b2Body *b = GetBodyList())
        DestroyBody(b);
}

void Tb2World::AddController(Tb2Controller *controller)
{
    // Pushes at the head in constant time; nothing checks whether the controller is already in a
    // list.
    controller->m_next = m_controllerList;
    controller->m_prev = nullptr;
    if (m_controllerList)
        m_controllerList->m_prev = controller;
    m_controllerList = controller;
    controller->m_world = this;
    ++m_controllerCount;
}

void Tb2World::RemoveController(Tb2Controller *controller)
{
    // Unlinks by the controller's own neighbours, so it must belong to this world's list; m_world
    // is left as it was.
    if (controller->m_prev)
        controller->m_prev->m_next = controller->m_next;
    if (controller->m_next)
        controller->m_next->m_prev = controller->m_prev;
    if (m_controllerList == controller)
        m_controllerList = controller->m_next;
    controller->m_prev = nullptr;
    controller->m_next = nullptr;
    --m_controllerCount;
}

void Tb2World::Step(float timeStep, int32 velocityIterations, int32 positionIterations)
{
    if (timeStep > 0.0f) {
        b2TimeStep step;
        step.dt = timeStep;
        step.inv_dt = 1.0f / timeStep;
        // dtRatio uses the inverse step from the previous call, e.g. 1/60 then 1/30 gives 60 *
        // (1/30) = 2; it is updated only after the controllers ran.
        step.dtRatio = m_inv_dt0 * timeStep;
        step.velocityIterations = velocityIterations;
        step.positionIterations = positionIterations;
        step.warmStarting = GetWarmStarting();
        // The successor is taken first: a controller may free itself in its step.
        for (Tb2Controller *c = m_controllerList; c;) {
            Tb2Controller *next = c->m_next;
            c->Step(step);
            c = next;
        }
        m_inv_dt0 = step.inv_dt;
    }
    // Runs after the controllers, so the forces and velocities they set are integrated in this
    // same step; a zero step skips the controllers but still reaches Box2D.
    b2World::Step(timeStep, velocityIterations, positionIterations);
}

void Tb2World::DestroyBody(b2Body *body)
{
    for (Pb2ControllerEdge e = controllerListOf(body); e;) {
        // RemoveBody deletes the edge, so its successor on the body's list must be read first.
        Pb2ControllerEdge next = e->nextController;
        e->controller->RemoveBody(body);
        e = next;
    }
    b2World::DestroyBody(body);
}

void Tb2World::SetDebugDraw(b2Draw *debugDraw)
{
    m_drawer = debugDraw;
    b2World::SetDebugDraw(debugDraw);
}

void Tb2World::DebugDraw()
{
    b2World::DebugDraw();
    // Controllers are drawn only when a drawer is set and its flags include b2ControllerDrawBit.
    if (!m_drawer || !(m_drawer->GetFlags() & b2ControllerDrawBit))
        return;
    for (Tb2Controller *c = m_controllerList; c; c = c->m_next)
        c->Draw(m_drawer);
}

// ---- Base controller ----

Tb2Controller::~Tb2Controller() { Clear(); }

void Tb2Controller::Draw(b2Draw *) {}

void Tb2Controller::AddBody(b2Body *body)
{
    // One edge per AddBody call, put at the head of both lists; adding a body twice makes two
    // edges, and RemoveBody takes out the first one found.
    auto *e = new Tb2ControllerEdge;
    e->controller = this;
    e->body = body;
    e->nextBody = m_bodyList;
    if (m_bodyList)
        m_bodyList->prevBody = e;
    m_bodyList = e;
    ++m_bodyCount;

    Pb2ControllerEdge head = controllerListOf(body);
    e->nextController = head;
    if (head)
        head->prevController = e;
    setControllerList(body, e);
}

namespace {
void unlinkFromBody(Pb2ControllerEdge e)
{
    // Detaches the edge from its body's controller list, moving the head in the user data when the
    // edge was first; the edge's own links are left because it is deleted next.
    if (e->prevController)
        e->prevController->nextController = e->nextController;
    if (e->nextController)
        e->nextController->prevController = e->prevController;
    if (controllerListOf(e->body) == e)
        setControllerList(e->body, e->nextController);
}
}  // namespace

void Tb2Controller::RemoveBody(b2Body *body)
{
    Pb2ControllerEdge e = m_bodyList;
    // Linear search over this controller's bodies.
    while (e && e->body != body)
        e = e->nextBody;
    if (!e)
        return;  // not held: nothing to unlink
    if (e->prevBody)
        e->prevBody->nextBody = e->nextBody;
    if (e->nextBody)
        e->nextBody->prevBody = e->prevBody;
    if (m_bodyList == e)
        m_bodyList = e->nextBody;
    --m_bodyCount;
    unlinkFromBody(e);
    delete e;
}

void Tb2Controller::Clear()
{
    // Only the body-side links need fixing: the controller's own list is dropped from the head as
    // it goes.
    while (m_bodyList) {
        Pb2ControllerEdge e = m_bodyList;
        m_bodyList = e->nextBody;
        unlinkFromBody(e);
        delete e;
    }
    m_bodyCount = 0;
}

// ---- Explosion ----

void Tb2ExplosionController::SetEnergy(double value)
{
    FEnergy = value;
    FEnergySet = true;
}

void Tb2ExplosionController::UpdateEnergy()
{
    FEnergy = 0.0;
    platform::Randomize();
    // Energy is the sum of mass * (100 + 96 * Random()); e.g. mass 2 with Random() at 0.5 gives
    // 296.
    for (Pb2ControllerEdge e = m_bodyList; e; e = e->nextBody)
        FEnergy += double(e->body->GetMass()) * (100.0 + 96.0 * Random());
}

void Tb2ExplosionController::AddBody(b2Body *body)
{
    // Only dynamic bodies are held; unless SetEnergy was called, every add or remove draws the
    // energy again from the current bodies.
    if (body->GetType() != b2_dynamicBody)
        return;
    Tb2Controller::AddBody(body);
    if (!FEnergySet)
        UpdateEnergy();
}

void Tb2ExplosionController::RemoveBody(b2Body *body)
{
    Tb2Controller::RemoveBody(body);
    if (!FEnergySet)
        UpdateEnergy();
}

void Tb2ExplosionController::Reset()
{
    // Clears the explicit-energy flag too, so the next AddBody recomputes the energy.
    FExploded = false;
    FTriggered = false;
    FEnergySet = false;
    Clear();
}

void Tb2ExplosionController::Step(const Tb2TimeStep &)
{
    // Fires once, on the first step after being triggered.
    if (FExploded || !FTriggered)
        return;
    double totalMass = 0.0;
    for (Pb2ControllerEdge e = m_bodyList; e; e = e->nextBody)
        totalMass += e->body->GetMass();
    // Summed over every pair, (ma + mb) equals (n - 1) * totalMass, so the pair shares below add
    // up to the whole energy before jitter; e.g. masses 1, 1, 2 give D = 8 and the pair of the 1
    // and 2 gets 3/8. A single body gives D = 0.
    const double D = double(m_bodyCount - 1) * totalMass;
    // Without mass to share there is no energy per pair; it would be a division by zero.
    if (D > 0.0) {
        for (Pb2ControllerEdge ea = m_bodyList; ea; ea = ea->nextBody) {
            b2Body *a = ea->body;
            // Visits only the bodies ahead of ea in the list, so each unordered pair is handled
            // once.
            for (Pb2ControllerEdge eb = m_bodyList; eb != ea; eb = eb->nextBody) {
                b2Body *b = eb->body;
                const double E = (double(a->GetMass()) + b->GetMass()) / D * FEnergy *
                                 (0.9 + 0.20000000000000007 * Random());
                // Between 10 and 20 percent of the pair's energy goes into opposite spins and the
                // rest into a push; d points from b to a, so the equal and opposite impulses of
                // size L drive them apart.
                const double R = E * (0.1 + 0.1 * Random());
                const double L = E - R;
                const TVector2 d = toV(a->GetWorldCenter()) - toV(b->GetWorldCenter());
                const double len = std::sqrt(dot(d, d));
                const double rot = Random() <= 0.5 ? -R : R;
                if (!(len > 0.0))
                    continue;  // coincident centres give no direction to push along
                const b2Vec2 impulse = toB2(d * (L / len));
                a->ApplyLinearImpulse(impulse, a->GetWorldCenter(), true);
                b->ApplyLinearImpulse(-impulse, b->GetWorldCenter(), true);
                a->ApplyAngularImpulse(float(rot), true);
                b->ApplyAngularImpulse(float(-rot), true);
            }
        }
    }
    FExploded = true;
    if (FAutoFree) {
        if (m_world)
            m_world->RemoveController(this);
        // Freeing itself is allowed here because Tb2World::Step read the successor before this
        // call; nothing touches a member after the delete.
        delete this;
    }
}

// ---- Buoyancy ----

namespace {
// Area and centroid of a simple polygon.
double polygonAreaCentroid(const std::vector<TVector2> &p, TVector2 &c)
{
    // Fans triangles out from p[0]: each triangle adds its signed area and, relative to p[0], its
    // centroid (e1 + e2) / 3 weighted by that area. A unit square gives area 1 and centroid (0.5,
    // 0.5) in either winding; on zero area c is left unchanged.
    double area = 0.0;
    TVector2 m;
    if (p.size() < 3)
        return 0.0;
    const TVector2 ref = p[0];
    for (size_t i = 1; i + 1 < p.size(); ++i) {
        const TVector2 e1 = p[i] - ref;
        const TVector2 e2 = p[i + 1] - ref;
        const double a = 0.5 * (e1.x * e2.y - e1.y * e2.x);
        area += a;
        m = m + (e1 + e2) * (a / 3.0);
    }
    if (area != 0.0)
        c = ref + m * (1.0 / area);
    return std::fabs(area);
}
}  // namespace

double ComputeSubmergedArea(const b2Shape &shape, const TVector2 &normal, double offset, const b2Transform &xf,
                            TVector2 &c)
{
    // Zeroed first, so a shape with nothing submerged reports the origin as its centroid.
    c = TVector2{};
    if (shape.GetType() == b2Shape::e_circle) {
        const auto &circle = static_cast<const b2CircleShape &>(shape);
        const TVector2 p = toV(b2Mul(xf, circle.m_p));
        const double r = circle.m_radius;
        const double s = offset - dot(normal, p);  // > 0: the centre lies below the surface
        if (s <= -r)
            return 0.0;
        if (s >= r) {
            c = p;
            return M_PI * r * r;
        }
        const double h2 = r * r - s * s;
        // Area of the circular segment below the surface; at s = 0 it gives pi r^2 / 2, half the
        // disc.
        const double area = r * r * (M_PI - std::acos(s / r)) + s * std::sqrt(h2);
        // The part above the chord balances the submerged part about the centre.
        const double moment = 2.0 / 3.0 * h2 * std::sqrt(h2);
        // The centroid lies 2h^3 / (3A) from the centre, against the normal; at s = 0 that is 4r /
        // (3 pi), the half-disc value.
        c = p - normal * (moment / area);
        return area;
    }
    if (shape.GetType() == b2Shape::e_polygon) {
        const auto &poly = static_cast<const b2PolygonShape &>(shape);
        std::vector<TVector2> in;
        for (int32 i = 0; i < poly.m_count; ++i)
            in.push_back(toV(b2Mul(xf, poly.m_vertices[i])));
        // Clip to the half-plane below the surface.
        std::vector<TVector2> out;
        // Clips against a single half-plane: each vertex below the surface is kept, and where an
        // edge crosses the surface the crossing at fraction da / (da - db) along it is added.
        for (size_t i = 0; i < in.size(); ++i) {
            const TVector2 &a = in[i];
            const TVector2 &b = in[(i + 1) % in.size()];
            const double da = offset - dot(normal, a);
            const double db = offset - dot(normal, b);
            if (da > 0.0)
                out.push_back(a);
            if ((da > 0.0) != (db > 0.0))
                out.push_back(a + (b - a) * (da / (da - db)));
        }
        return polygonAreaCentroid(out, c);
    }
    return 0.0;
}

void Tb2BuoyancyController::Step(const Tb2TimeStep &)
{
    if (!m_bodyList)
        return;
    if (useWorldGravity && m_world)
        gravity = toV(m_world->GetGravity());
    // Sleeping bodies are skipped; the fixtures' submerged areas and centroids are summed into one
    // area centroid, and a mass centroid weighted by fixture density when useDensity is set.
    for (Pb2ControllerEdge e = m_bodyList; e; e = e->nextBody) {
        b2Body *body = e->body;
        if (!body->IsAwake())
            continue;
        TVector2 areaCentroid, massCentroid;
        double area = 0.0, mass = 0.0;
        for (b2Fixture *f = body->GetFixtureList(); f; f = f->GetNext()) {
            TVector2 sc;
            const double sarea = ComputeSubmergedArea(*f->GetShape(), normal, offset, body->GetTransform(), sc);
            area += sarea;
            areaCentroid = areaCentroid + sc * sarea;
            const double shapeDensity = useDensity ? double(f->GetDensity()) : 1.0;
            mass += sarea * shapeDensity;
            massCentroid = massCentroid + sc * (sarea * shapeDensity);
        }
        if (area != 0.0)
            areaCentroid = areaCentroid * (1.0 / area);
        if (mass != 0.0)
            massCentroid = massCentroid * (1.0 / mass);
        // A body barely touching the fluid gets no force, which also avoids applying at a zero
        // centroid.
        if (area < DBL_EPSILON)
            continue;
        // Buoyancy opposes gravity in proportion to displaced area and acts at the mass centroid;
        // drag follows the velocity relative to the fluid at the area centroid.
        body->ApplyForce(toB2(gravity * (-density * area)), toB2(massCentroid), true);
        const TVector2 drag =
            (toV(body->GetLinearVelocityFromWorldPoint(toB2(areaCentroid))) - velocity) * (-linearDrag * area);
        body->ApplyForce(toB2(drag), toB2(areaCentroid), true);
        const double torque =
            -double(body->GetInertia()) / body->GetMass() * area * body->GetAngularVelocity() * angularDrag;
        body->ApplyTorque(float(torque), true);
    }
}

void Tb2BuoyancyController::Draw(b2Draw *debugDraw)
{
    // Draws the surface line through normal * offset, reaching 1000 units along the tangent each
    // way.
    const TVector2 p = normal * offset;
    const TVector2 t{normal.y * 1000.0, -normal.x * 1000.0};
    debugDraw->DrawSegment(toB2(p + t), toB2(p - t), b2Color(0.0f, 0.0f, 0.8f, 1.0f));
}

// ---- Constant acceleration and force ----

void Tb2ConstantAccelController::Step(const Tb2TimeStep &step)
{
    // Changes velocity by A * dt directly, so every body gets the same acceleration whatever its
    // mass.
    for (Pb2ControllerEdge e = m_bodyList; e; e = e->nextBody)
        if (e->body->IsAwake())
            addVelocity(e->body, A * step.dt);
}

void Tb2ConstantForceController::Step(const Tb2TimeStep &)
{
    for (Pb2ControllerEdge e = m_bodyList; e; e = e->nextBody)
        if (e->body->IsAwake())
            e->body->ApplyForce(toB2(F), e->body->GetWorldCenter(), true);
}

// ---- Gravity ----

void Tb2GravityController::Step(const Tb2TimeStep &)
{
    for (Pb2ControllerEdge ea = m_bodyList; ea; ea = ea->nextBody) {
        b2Body *a = ea->body;
        for (Pb2ControllerEdge eb = m_bodyList; eb != ea; eb = eb->nextBody) {
            b2Body *b = eb->body;
            const TVector2 d = toV(b->GetWorldCenter()) - toV(a->GetWorldCenter());
            // Each pair once; d runs from a to b. With invSqr the force is G m1 m2 / r^2 (r = 2
            // gives d * G mm / 8, length G mm / 4); without it G m1 m2 / r. Near-coincident
            // centres are skipped.
            const double r2 = dot(d, d);
            if (r2 < DBL_EPSILON)
                continue;
            const double mm = double(a->GetMass()) * b->GetMass();
            const double f = invSqr ? G / r2 / std::sqrt(r2) * mm : G / r2 * mm;
            TVector2 force = d * f;
            if (reject)
                force = force * -1.0;
            a->ApplyForce(toB2(force), a->GetWorldCenter(), true);
            b->ApplyForce(toB2(force * -1.0), b->GetWorldCenter(), true);
        }
    }
}

// ---- Tensor damping ----

void Tb2TensorDampingController::Step(const Tb2TimeStep &step)
{
    double ts = step.dt;
    if (ts <= DBL_EPSILON)
        return;
    // Capping the step means the damping can at most cancel the velocity along an axis in one
    // step, never reverse it.
    if (ts > maxTimestep && maxTimestep > 0.0)
        ts = maxTimestep;
    for (Pb2ControllerEdge e = m_bodyList; e; e = e->nextBody) {
        b2Body *body = e->body;
        if (!body->IsAwake())
            continue;
        const b2Rot q = body->GetTransform().q;
        const TVector2 v = toV(body->GetLinearVelocity());
        // The velocity is turned into the body frame, multiplied by the tensor, and turned back
        // into the world frame.
        const TVector2 local{q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y};  // R^T v
        const TVector2 t = T.ex * local.x + T.ey * local.y;
        const TVector2 damping{q.c * t.x - q.s * t.y, q.s * t.x + q.c * t.y};  // R t
        addVelocity(body, damping * ts);
    }
}

void Tb2TensorDampingController::SetAxisAligned(double xDamping, double yDamping)
{
    // Negative diagonal entries damp; maxTimestep = 1 / the larger damping, e.g. 2 and 5 give 0.2,
    // so ts * damping stays at most 1.
    T.ex = {-xDamping, 0.0};
    T.ey = {0.0, -yDamping};
    if (xDamping > 0.0 || yDamping > 0.0)
        maxTimestep = 1.0 / std::max(xDamping, yDamping);
    else
        maxTimestep = 0.0;
}

// ---- Wind ----

void WindFaceForce(const b2Vec2 &a, const b2Vec2 &b, const b2Vec2 &n, const b2Transform &xf, const TVector2 &wind,
                   TVector2 &sum)
{
    // Normal and edge are turned into the world frame; each catching face adds |wind component *
    // edge extent across it| per axis with the wind's sign, e.g. wind (10, 0) on a vertical edge
    // of length 2 adds 20 in x.
    const TVector2 wn = toV(b2Mul(xf.q, n));
    const TVector2 we = toV(b2Mul(xf.q, b - a));
    if (dot(wind, wn) >= 0.0)
        return;  // the face looks away from the wind
    const double fx = std::fabs(wind.x * we.y);
    const double fy = std::fabs(wind.y * we.x);
    sum.x += wind.x > 0.0 ? fx : -fx;
    sum.y += wind.y > 0.0 ? fy : -fy;
}

void Tb2WindController::PolygonForce(const b2PolygonShape &shape, const b2Transform &xf, const TVector2 &wind,
                                     TVector2 &sum)
{
    const int32 n = shape.m_count;
    // With fewer than two vertices there is no face; the call after the loop closes the polygon
    // with the last face.
    if (n < 2)
        return;
    for (int32 i = 1; i < n; ++i)
        WindFaceForce(shape.m_vertices[i - 1], shape.m_vertices[i], shape.m_normals[i - 1], xf, wind, sum);
    WindFaceForce(shape.m_vertices[n - 1], shape.m_vertices[0], shape.m_normals[n - 1], xf, wind, sum);
}

void Tb2WindController::EdgeShapeForce(const b2EdgeShape &shape, const b2Transform &xf, const TVector2 &wind,
                                       TVector2 &sum)
{
    // Box2D 2.4 keeps no edge normals: the first is the edge turned clockwise
    // (as a polygon's face normal), the second its opposite.
    b2Vec2 n1 = b2Cross(shape.m_vertex2 - shape.m_vertex1, 1.0f);
    n1.Normalize();
    WindFaceForce(shape.m_vertex1, shape.m_vertex2, n1, xf, wind, sum);
    // Both sides are tried; only one can face into the wind, so an edge counts once.
    WindFaceForce(shape.m_vertex2, shape.m_vertex1, -n1, xf, wind, sum);
}

void Tb2WindController::Step(const Tb2TimeStep &)
{
    // Without a callback the wind is (10, 0).
    const TVector2 wind = Callback ? Callback() : TVector2{10.0, 0.0};
    for (Pb2ControllerEdge e = m_bodyList; e; e = e->nextBody) {
        b2Body *body = e->body;
        if (body->GetType() != b2_dynamicBody)
            continue;
        TVector2 force;
        const b2Transform &xf = body->GetTransform();
        for (b2Fixture *f = body->GetFixtureList(); f; f = f->GetNext()) {
            const b2Shape *s = f->GetShape();
            switch (s->GetType()) {
            case b2Shape::e_circle:
                // A circle catches wind across its diameter, whatever its orientation.
                force = force + wind * (2.0 * s->m_radius);
                break;
            case b2Shape::e_polygon:
                PolygonForce(*static_cast<const b2PolygonShape *>(s), xf, wind, force);
                break;
            case b2Shape::e_edge:
                EdgeShapeForce(*static_cast<const b2EdgeShape *>(s), xf, wind, force);
                break;
            default:
                break;
            }
        }
        // Applied at the centre of mass, so wind never spins the body.
        body->ApplyForce(toB2(force), body->GetWorldCenter(), true);
    }
}
