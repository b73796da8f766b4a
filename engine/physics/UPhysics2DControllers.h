// World controllers: objects attached to a physics world that act on bodies of
// their own before every solver step. Box2D 2.4 has no controllers, so
// Tb2World wraps its world: it keeps the controller list, steps the
// controllers before each world step and takes a body out of its controllers
// before destroying it.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <functional>

class Tb2Controller;

// Physics quantities of the controllers are doubles; Box2D itself is single precision.
struct TVector2 {
    double x = 0.0;
    double y = 0.0;
};
struct TMatrix22 {
    TVector2 ex;  // columns
    TVector2 ey;
};

using Tb2TimeStep = b2TimeStep;

// One controller holding one body. Each record is in the controller's body list
// and in the body's controller list at once; the controller owns it.
struct Tb2ControllerEdge {
    Tb2Controller *controller = nullptr;
    b2Body *body = nullptr;
    Tb2ControllerEdge *prevBody = nullptr;  // neighbours in the controller's body list
    Tb2ControllerEdge *nextBody = nullptr;
    Tb2ControllerEdge *prevController = nullptr;  // neighbours in the body's controller list
    Tb2ControllerEdge *nextController = nullptr;
};
using Pb2ControllerEdge = Tb2ControllerEdge *;

// The debug drawer's flag that asks for the controllers to be drawn.
constexpr uint32_t b2ControllerDrawBit = 0x0020;

// The first link of a body's controller list. It lives in the body's user data,
// which is therefore reserved for this layer.
Pb2ControllerEdge BodyControllerList(const b2Body *body);

// Box2D's world with the controller hooks. Bodies of a Tb2World must be destroyed
// through Tb2World::DestroyBody and the world stepped through Tb2World::Step.
class Tb2World : public b2World {
public:
    explicit Tb2World(const b2Vec2 &gravity);
    // Destroys every body through DestroyBody, so each leaves its controllers.
    // The controllers themselves belong to their creator.
    ~Tb2World();
    Tb2World(const Tb2World &) = delete;
    Tb2World &operator=(const Tb2World &) = delete;

    // Pushes the controller at the head of the list.
    void AddController(Tb2Controller *controller);
    // Unlinks the controller; it is not freed.
    void RemoveController(Tb2Controller *controller);

    // A positive time step first steps every controller, head first, then the world.
    void Step(float timeStep, int32 velocityIterations, int32 positionIterations);
    // The body leaves every controller that holds it, then Box2D destroys it.
    void DestroyBody(b2Body *body);
    void SetDebugDraw(b2Draw *debugDraw);
    // Box2D's drawing, then every controller's when the drawer's flags hold b2ControllerDrawBit.
    void DebugDraw();

    Tb2Controller *m_controllerList = nullptr;
    int32_t m_controllerCount = 0;

private:
    b2Draw *m_drawer = nullptr;
    float m_inv_dt0 = 0.0f;  // inverse of the last positive time step, for dtRatio
};

class Tb2Controller {
public:
    Tb2Controller() = default;
    Tb2Controller(const Tb2Controller &) = delete;
    Tb2Controller &operator=(const Tb2Controller &) = delete;
    // Clear: every body leaves the controller.
    virtual ~Tb2Controller();

    virtual void Step(const Tb2TimeStep &step) = 0;
    virtual void Draw(b2Draw *debugDraw);
    virtual void AddBody(b2Body *body);
    // The body must be held by this controller.
    virtual void RemoveBody(b2Body *body);
    void Clear();

    Tb2Controller *GetNext() const { return m_next; }
    Tb2World *GetWorld() const { return m_world; }
    Pb2ControllerEdge GetBodyList() const { return m_bodyList; }

    Tb2Controller *m_prev = nullptr;
    Tb2Controller *m_next = nullptr;
    Tb2World *m_world = nullptr;
    Pb2ControllerEdge m_bodyList = nullptr;
    int32_t m_bodyCount = 0;
};

// Pushes its bodies apart pairwise once it is triggered. Only dynamic bodies join.
class Tb2ExplosionController : public Tb2Controller {
public:
    void Step(const Tb2TimeStep &step) override;
    void AddBody(b2Body *body) override;
    void RemoveBody(b2Body *body) override;

    // Fixes the energy: adding and removing bodies no longer recomputes it.
    void SetEnergy(double value);
    double Energy() const { return FEnergy; }
    bool Exploded() const { return FExploded; }
    bool AutoFree() const { return FAutoFree; }
    void SetAutoFree(bool value) { FAutoFree = value; }
    void Trigger() { FTriggered = true; }
    // Back to idle with no bodies and the energy no longer fixed.
    void Reset();

    bool FExploded = false;
    bool FTriggered = false;
    bool FEnergySet = false;
    bool FAutoFree = false;
    double FEnergy = 0.0;

private:
    void UpdateEnergy();
};

class Tb2BuoyancyController : public Tb2Controller {
public:
    void Step(const Tb2TimeStep &step) override;
    void Draw(b2Draw *debugDraw) override;

    TVector2 normal{0.0, 1.0};  // the fluid surface normal
    double offset = 0.0;        // surface height along the normal
    double density = 1.0;
    TVector2 velocity;  // of the fluid
    double linearDrag = 0.0;
    double angularDrag = 0.0;
    bool useDensity = true;
    bool useWorldGravity = true;
    TVector2 gravity;
};

class Tb2ConstantAccelController : public Tb2Controller {
public:
    void Step(const Tb2TimeStep &step) override;
    TVector2 A;
};

class Tb2ConstantForceController : public Tb2Controller {
public:
    void Step(const Tb2TimeStep &step) override;
    TVector2 F;
};

// Bodies attract (or, with reject, repel) each other pairwise.
class Tb2GravityController : public Tb2Controller {
public:
    void Step(const Tb2TimeStep &step) override;
    double G = 0.5;
    bool invSqr = true;
    bool reject = false;
};

class Tb2TensorDampingController : public Tb2Controller {
public:
    void Step(const Tb2TimeStep &step) override;
    void SetAxisAligned(double xDamping, double yDamping);
    TMatrix22 T;
    double maxTimestep = 0.0;
};

using Tb2WindForceCallback = std::function<TVector2()>;

class Tb2WindController : public Tb2Controller {
public:
    void Step(const Tb2TimeStep &step) override;
    // (10, 0) when no callback is set.
    Tb2WindForceCallback Callback;

    static void PolygonForce(const b2PolygonShape &shape, const b2Transform &xf, const TVector2 &wind, TVector2 &sum);
    static void EdgeShapeForce(const b2EdgeShape &shape, const b2Transform &xf, const TVector2 &wind, TVector2 &sum);
};

// The wind on one face a-b with outward normal n, added to sum.
void WindFaceForce(const b2Vec2 &a, const b2Vec2 &b, const b2Vec2 &n, const b2Transform &xf, const TVector2 &wind,
                   TVector2 &sum);

// The part of a shape below the surface {p : normal . p < offset} (world
// coordinates, shape placed by xf): its area, and its centroid in c when the
// area is positive. Circles and polygons; other shapes have none.
double ComputeSubmergedArea(const b2Shape &shape, const TVector2 &normal, double offset, const b2Transform &xf,
                            TVector2 &c);
