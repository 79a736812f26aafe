// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// The program on the desktop's accessibility bus: the back end's tree of
// windows and controls as ATK objects, which ATK's AT-SPI bridge serves to
// screen readers and automation tools. No toolkit: the objects are the
// back end's own, and so is ATK's root (the application).
//
// It is a module of its own (linedraw-atk.so), which the program loads only
// when the desktop announces an accessibility bus (x11_accessibility.cpp):
// without one, neither ATK nor GLib is loaded, and start-up costs what it
// did. The module is handed the connection's display and the program's
// name, nothing of the program's code.
//
// The bridge talks to the bus from GLib's main context; the back end's
// event loop waits on that context's descriptors together with the X
// connection's (prepare, dispatch). A button's action is not run inside the
// bus's request: it is queued and run by the event loop once the request
// is answered, as a click is, so that a message box it opens can itself be
// answered over the bus.
#include <X11/Xatom.h>
#include <atk-bridge.h>
#include <atk/atk.h>

#include <algorithm>
#include <map>
#include <utility>

#include "x11_accessibility.h"

namespace forms {

class X11Accessible {
 public:
  AtkObject* object = nullptr;
  X11Accessible* parent = nullptr;
  std::vector<X11Accessible*> children;
  X11Accessibility::Role role{};
  Window window = 0;
  std::optional<Rect> area;
  std::function<void()> press;
  bool focused = false, active = false, showing = false;
};

namespace {

class AtkAccessibility;
AtkAccessibility* instance = nullptr;  // ATK's root and callbacks find it here

// ---- The ATK objects: a node's object, a top-level window's, a button's ----

struct LinedrawNode {
  AtkObject parent;
  X11Accessible* node;
};
struct LinedrawNodeClass {
  AtkObjectClass parent_class;
};

X11Accessible* nodeOf(gpointer object) { return reinterpret_cast<LinedrawNode*>(object)->node; }

gint nodeChildren(AtkObject* object) {
  X11Accessible* node = nodeOf(object);
  return node ? gint(node->children.size()) : 0;
}

AtkObject* nodeChild(AtkObject* object, gint i) {
  X11Accessible* node = nodeOf(object);
  if (!node || i < 0 || std::size_t(i) >= node->children.size()) return nullptr;
  return ATK_OBJECT(g_object_ref(node->children[std::size_t(i)]->object));
}

gint nodeIndexInParent(AtkObject* object) {
  X11Accessible* node = nodeOf(object);
  if (!node || !node->parent) return -1;
  auto& siblings = node->parent->children;
  auto it = std::find(siblings.begin(), siblings.end(), node);
  return it == siblings.end() ? -1 : gint(it - siblings.begin());
}

X11Accessible* topLevelOf(X11Accessible* node) {
  while (node && node->parent && node->parent->parent) node = node->parent;
  return node;
}

AtkStateSet* nodeStates(AtkObject* object);
void nodeExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type);

void nodeClassInit(LinedrawNodeClass* cls, gpointer) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(cls);
  atk->get_n_children = nodeChildren;
  atk->ref_child = nodeChild;
  atk->get_index_in_parent = nodeIndexInParent;
  atk->ref_state_set = nodeStates;
}

void componentInit(AtkComponentIface* iface, gpointer) { iface->get_extents = nodeExtents; }
void windowInit(AtkWindowIface*, gpointer) {}  // only its signals

gboolean buttonDoAction(AtkAction* action, gint i);
gint buttonActions(AtkAction*) { return 1; }
const gchar* buttonActionName(AtkAction*, gint i) { return i == 0 ? "click" : nullptr; }
const gchar* buttonActionDescription(AtkAction*, gint i) { return i == 0 ? "Presses the button" : nullptr; }

void actionInit(AtkActionIface* iface, gpointer) {
  iface->do_action = buttonDoAction;
  iface->get_n_actions = buttonActions;
  iface->get_name = buttonActionName;
  iface->get_description = buttonActionDescription;
}

GType nodeType() {
  static GType type = [] {
    GType t = g_type_register_static_simple(ATK_TYPE_OBJECT, "LinedrawNode", sizeof(LinedrawNodeClass),
                                            reinterpret_cast<GClassInitFunc>(nodeClassInit),
                                            sizeof(LinedrawNode), nullptr, GTypeFlags(0));
    GInterfaceInfo component{reinterpret_cast<GInterfaceInitFunc>(componentInit), nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
    return t;
  }();
  return type;
}

GType windowNodeType() {
  static GType type = [] {
    GType t = g_type_register_static_simple(nodeType(), "LinedrawWindowNode", sizeof(LinedrawNodeClass),
                                            nullptr, sizeof(LinedrawNode), nullptr, GTypeFlags(0));
    GInterfaceInfo window{reinterpret_cast<GInterfaceInitFunc>(windowInit), nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_WINDOW, &window);
    return t;
  }();
  return type;
}

GType buttonNodeType() {
  static GType type = [] {
    GType t = g_type_register_static_simple(nodeType(), "LinedrawButtonNode", sizeof(LinedrawNodeClass),
                                            nullptr, sizeof(LinedrawNode), nullptr, GTypeFlags(0));
    GInterfaceInfo action{reinterpret_cast<GInterfaceInitFunc>(actionInit), nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_ACTION, &action);
    return t;
  }();
  return type;
}

// ---- The tree, the bridge and the main context ----

class AtkAccessibility final : public X11Accessibility {
 public:
  AtkAccessibility(Display* display, Window root, std::string name)
      : display_(display), rootWindow_(root), name_(std::move(name)) {}
  ~AtkAccessibility() override;

  // ATK's root and the bridge; false when the bridge cannot reach the bus.
  bool start();

  void prepare(std::vector<pollfd>& fds, int& timeout) override;
  void dispatch(const std::vector<pollfd>& fds, std::size_t first) override;
  X11Accessible* add(X11Accessible* parent, Role role, const std::string& name, Window window,
                     std::optional<Rect> area, std::function<void()> press) override;
  void remove(X11Accessible* node) override;
  void shown(X11Accessible* node) override;
  void setActive(X11Accessible* node, bool active) override;
  void setFocused(X11Accessible* node, bool focused) override;

  AtkObject* root() const { return root_.object; }
  Display* display() const { return display_; }
  Window rootWindow() const { return rootWindow_; }
  // A button's action, run by the event loop after the request.
  void queuePress(X11Accessible* node) { pressesDue_.push_back(node); }

 private:
  void runPresses();
  void release(X11Accessible* node);

  Display* display_;
  Window rootWindow_;
  std::string name_;  // the application's
  X11Accessible root_;
  std::map<X11Accessible*, std::unique_ptr<X11Accessible>> nodes_;
  std::vector<X11Accessible*> pressesDue_;
  std::vector<GPollFD> pollFds_;
  gint pollCount_ = 0, priority_ = 0;
  bool bridge_ = false;
};

AtkStateSet* nodeStates(AtkObject* object) {
  AtkStateSet* states = ATK_OBJECT_CLASS(g_type_class_peek(ATK_TYPE_OBJECT))->ref_state_set(object);
  X11Accessible* node = nodeOf(object);
  if (!node) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  atk_state_set_add_state(states, ATK_STATE_ENABLED);
  atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
  X11Accessible* top = topLevelOf(node);
  if (!node->parent || (top && top->showing)) {
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
  }
  switch (node->role) {
    case X11Accessibility::Role::Frame:
      atk_state_set_add_state(states, ATK_STATE_RESIZABLE);
      if (node->active) atk_state_set_add_state(states, ATK_STATE_ACTIVE);
      break;
    case X11Accessibility::Role::Alert:
      atk_state_set_add_state(states, ATK_STATE_MODAL);
      if (node->active) atk_state_set_add_state(states, ATK_STATE_ACTIVE);
      break;
    case X11Accessibility::Role::PushButton:
      atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
      if (node->focused) atk_state_set_add_state(states, ATK_STATE_FOCUSED);
      break;
    case X11Accessibility::Role::Label:
    case X11Accessibility::Role::Canvas: break;
  }
  return states;
}

// Where the node is: on the screen, in its top-level window, or in its
// parent, as asked; asked of the X server each time, since the window
// manager moves windows without telling the program.
void nodeExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
  *x = *y = *width = *height = -1;
  X11Accessible* node = nodeOf(component);
  if (!node || !node->window || !instance) return;
  Display* d = instance->display();
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, node->window, &attributes)) return;
  Rect r = node->area.value_or(Rect{0, 0, attributes.width, attributes.height});
  Window reference = instance->rootWindow();
  if (type == ATK_XY_WINDOW) {
    if (X11Accessible* top = topLevelOf(node)) reference = top->window;
  } else if (type == ATK_XY_PARENT) {
    if (node->parent && node->parent->window) reference = node->parent->window;
  }
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(d, node->window, reference, r.left, r.top, &rx, &ry, &child);
  *x = rx;
  *y = ry;
  *width = r.width;
  *height = r.height;
}

gboolean buttonDoAction(AtkAction* action, gint i) {
  X11Accessible* node = nodeOf(action);
  if (i != 0 || !node || !instance) return FALSE;
  instance->queuePress(node);
  return TRUE;
}

AtkObject* utilRoot() { return instance ? instance->root() : nullptr; }
const gchar* utilToolkitName() { return "linedraw"; }
const gchar* utilToolkitVersion() { return "1.0"; }

AtkAccessibility::~AtkAccessibility() {
  if (bridge_) atk_bridge_adaptor_cleanup();
  for (auto& [node, owned] : nodes_) release(node);
  if (root_.object) g_object_unref(root_.object);
  instance = nullptr;
}

bool AtkAccessibility::start() {
  instance = this;
  AtkUtilClass* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
  util->get_root = utilRoot;
  util->get_toolkit_name = utilToolkitName;
  util->get_toolkit_version = utilToolkitVersion;
  g_type_class_unref(util);
  root_.object = ATK_OBJECT(g_object_new(nodeType(), nullptr));
  reinterpret_cast<LinedrawNode*>(root_.object)->node = &root_;
  atk_object_set_role(root_.object, ATK_ROLE_APPLICATION);
  atk_object_set_name(root_.object, name_.c_str());
  g_set_prgname(name_.c_str());
  g_main_context_acquire(g_main_context_default());
  bridge_ = atk_bridge_adaptor_init(nullptr, nullptr) == 0;
  return bridge_;
}

void AtkAccessibility::prepare(std::vector<pollfd>& fds, int& timeout) {
  GMainContext* context = g_main_context_default();
  g_main_context_prepare(context, &priority_);
  gint wait = -1;
  while ((pollCount_ = g_main_context_query(context, priority_, &wait, pollFds_.data(),
                                            gint(pollFds_.size()))) > gint(pollFds_.size()))
    pollFds_.resize(std::size_t(pollCount_));
  for (gint i = 0; i < pollCount_; ++i)
    fds.push_back(pollfd{pollFds_[std::size_t(i)].fd, short(pollFds_[std::size_t(i)].events), 0});
  if (wait >= 0 && (timeout < 0 || wait < timeout)) timeout = wait;
}

void AtkAccessibility::dispatch(const std::vector<pollfd>& fds, std::size_t first) {
  for (gint i = 0; i < pollCount_; ++i)
    pollFds_[std::size_t(i)].revents = gushort(fds[first + std::size_t(i)].revents);
  GMainContext* context = g_main_context_default();
  if (g_main_context_check(context, priority_, pollFds_.data(), pollCount_)) g_main_context_dispatch(context);
  runPresses();
}

// Each press once, in the order asked; a press may run a loop of its own
// (a message box), which runs the presses asked meanwhile.
void AtkAccessibility::runPresses() {
  while (!pressesDue_.empty()) {
    X11Accessible* node = pressesDue_.front();
    pressesDue_.erase(pressesDue_.begin());
    if (nodes_.count(node) && node->press) {
      std::function<void()> press = node->press;
      press();
    }
  }
}

X11Accessible* AtkAccessibility::add(X11Accessible* parent, Role role, const std::string& name, Window window,
                                     std::optional<Rect> area, std::function<void()> press) {
  auto owned = std::make_unique<X11Accessible>();
  X11Accessible* node = owned.get();
  node->parent = parent ? parent : &root_;
  node->role = role;
  node->window = window;
  node->area = area;
  node->press = std::move(press);
  GType type = role == Role::PushButton                     ? buttonNodeType()
               : role == Role::Frame || role == Role::Alert ? windowNodeType()
                                                            : nodeType();
  node->object = ATK_OBJECT(g_object_new(type, nullptr));
  reinterpret_cast<LinedrawNode*>(node->object)->node = node;
  static const AtkRole roles[] = {ATK_ROLE_FRAME, ATK_ROLE_ALERT, ATK_ROLE_PUSH_BUTTON, ATK_ROLE_LABEL,
                                  ATK_ROLE_CANVAS};
  atk_object_set_role(node->object, roles[int(role)]);
  atk_object_set_name(node->object, name.c_str());
  atk_object_set_parent(node->object, node->parent->object);
  nodes_.emplace(node, std::move(owned));
  node->parent->children.push_back(node);
  g_signal_emit_by_name(node->parent->object, "children-changed::add",
                        gint(node->parent->children.size() - 1), node->object);
  return node;
}

void AtkAccessibility::remove(X11Accessible* node) {
  auto it = nodes_.find(node);
  if (it == nodes_.end()) return;
  while (!node->children.empty()) remove(node->children.back());
  auto& siblings = node->parent->children;
  gint index = gint(std::find(siblings.begin(), siblings.end(), node) - siblings.begin());
  std::erase(siblings, node);
  if (node->role == Role::Frame || node->role == Role::Alert) g_signal_emit_by_name(node->object, "destroy");
  g_signal_emit_by_name(node->parent->object, "children-changed::remove", index, node->object);
  release(node);
  nodes_.erase(it);
}

// The object may outlive the node while the bridge holds it: it then
// answers as defunct.
void AtkAccessibility::release(X11Accessible* node) {
  if (!node->object) return;
  reinterpret_cast<LinedrawNode*>(node->object)->node = nullptr;
  atk_object_notify_state_change(node->object, ATK_STATE_DEFUNCT, TRUE);
  g_object_unref(node->object);
  node->object = nullptr;
}

void AtkAccessibility::shown(X11Accessible* node) {
  if (!nodes_.count(node) || node->showing) return;
  node->showing = true;
  atk_object_notify_state_change(node->object, ATK_STATE_VISIBLE, TRUE);
  atk_object_notify_state_change(node->object, ATK_STATE_SHOWING, TRUE);
  g_signal_emit_by_name(node->object, "create");
}

void AtkAccessibility::setActive(X11Accessible* node, bool active) {
  if (!nodes_.count(node) || node->active == active) return;
  node->active = active;
  atk_object_notify_state_change(node->object, ATK_STATE_ACTIVE, active);
  g_signal_emit_by_name(node->object, active ? "activate" : "deactivate");
}

void AtkAccessibility::setFocused(X11Accessible* node, bool focused) {
  if (!nodes_.count(node) || node->focused == focused) return;
  node->focused = focused;
  atk_object_notify_state_change(node->object, ATK_STATE_FOCUSED, focused);
}

}  // namespace

}  // namespace forms

// The module's one entry (x11_accessibility.h); nothing when the bridge
// cannot reach the bus.
extern "C" __attribute__((visibility("default"))) forms::X11Accessibility* linedraw_atk_open(
    Display* display, Window root, const char* name) {
  auto accessibility = std::make_unique<forms::AtkAccessibility>(display, root, name);
  if (!accessibility->start()) return nullptr;
  return accessibility.release();
}
