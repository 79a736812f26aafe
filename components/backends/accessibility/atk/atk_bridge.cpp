// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// The program on the desktop's accessibility bus: the back end's tree of
// windows and controls (accessible_tree.h) as ATK objects, which ATK's
// AT-SPI bridge serves to screen readers and automation tools. No toolkit:
// the objects are the program's own, and so is ATK's root (the
// application). It knows no window system: AT-SPI runs over D-Bus, and a
// node's place is asked of the back end that made it.
//
// It is a module of its own (linedraw-atk.so), which the program loads only
// once there is an accessibility bus: without one, neither ATK nor GLib is
// loaded, and start-up costs what it did. Loaded late (a screen reader
// turned on while the program runs), it serves the tree as it is then, and
// says which window is active and which control has the focus, as if it had
// been there from the start. It is handed the tree, nothing of the
// program's code: it reads the nodes and calls their functions.
//
// The bridge talks to the bus from GLib's main context; the back end's
// event loop waits on that context's descriptors together with its own
// (prepare, dispatch). A button's action is not run inside the bus's
// request: it is queued and run by the event loop once the request is
// answered, as a click is, so that a message box it opens can itself be
// answered over the bus.
#include <atk-bridge.h>
#include <atk/atk.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "accessible_tree.h"

namespace forms {

namespace {

class AtkBridge;
AtkBridge* instance = nullptr;  // ATK's root and callbacks find it here

// ---- The ATK objects: a node's object, a top-level window's, a button's ----

struct LinedrawNode {
  AtkObject parent;
  AccessibleNode* node;  // none once the node has gone
};
struct LinedrawNodeClass {
  AtkObjectClass parent_class;
};

AccessibleNode* nodeOf(gpointer object) { return reinterpret_cast<LinedrawNode*>(object)->node; }
AtkObject* objectOf(AccessibleNode* node) { return static_cast<AtkObject*>(node->peer); }

gint nodeChildren(AtkObject* object) {
  AccessibleNode* node = nodeOf(object);
  return node ? gint(node->children.size()) : 0;
}

AtkObject* nodeChild(AtkObject* object, gint i) {
  AccessibleNode* node = nodeOf(object);
  if (!node || i < 0 || std::size_t(i) >= node->children.size()) return nullptr;
  return ATK_OBJECT(g_object_ref(objectOf(node->children[std::size_t(i)])));
}

gint nodeIndexInParent(AtkObject* object) {
  AccessibleNode* node = nodeOf(object);
  if (!node || !node->parent) return -1;
  auto& siblings = node->parent->children;
  auto it = std::find(siblings.begin(), siblings.end(), node);
  return it == siblings.end() ? -1 : gint(it - siblings.begin());
}

AccessibleNode* topLevelOf(AccessibleNode* node) {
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

// ---- The bridge, the objects of the tree and the main context ----

class AtkBridge final : public AccessibilityBridge {
 public:
  explicit AtkBridge(AccessibleTree& tree) : tree_(tree) {}
  ~AtkBridge() override;

  // ATK's root, the objects of the tree as it is, and the bridge; false
  // when the bridge cannot reach the bus.
  bool start();

  void prepare(std::vector<pollfd>& fds, int& timeout) override;
  void dispatch(const std::vector<pollfd>& fds, std::size_t first) override;
  void added(AccessibleNode& node) override;
  void removed(AccessibleNode& node, std::size_t index) override;
  void changed(AccessibleNode& node, AccessibleState state) override;

  AtkObject* root() const { return objectOf(&tree_.root()); }
  // The tree's state said to the listeners (see utilAddListener).
  bool announcing() const { return announce_; }
  void listening(bool on) { listening_ = on; }
  // A screen reader `client` (its name on the bus) starts listening to a
  // window's activation or the focus: it is told the tree's state, once.
  void greet(const char* client);
  void announce();
  // A button's action, run by the event loop after the request.
  void queuePress(AtkObject* object) { pressesDue_.push_back(ATK_OBJECT(g_object_ref(object))); }

 private:
  void create(AccessibleNode& node);
  void createAll(AccessibleNode& node);
  void announceAll(AccessibleNode& node);
  void release(AccessibleNode& node);
  void releaseAll(AccessibleNode& node);
  void runPresses();

  AccessibleTree& tree_;
  std::vector<AtkObject*> pressesDue_;
  std::vector<GPollFD> pollFds_;
  gint pollCount_ = 0, priority_ = 0;
  bool announce_ = false;
  bool listening_ = false;         // the bridge has its listeners on ATK's events
  std::set<std::string> greeted_;  // the screen readers told so far
  bool filtering_ = false;         // listenerRegistered is on the bus
};

AtkStateSet* nodeStates(AtkObject* object) {
  AtkStateSet* states = ATK_OBJECT_CLASS(g_type_class_peek(ATK_TYPE_OBJECT))->ref_state_set(object);
  AccessibleNode* node = nodeOf(object);
  if (!node) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  atk_state_set_add_state(states, ATK_STATE_ENABLED);
  atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
  AccessibleNode* top = topLevelOf(node);
  if (!node->parent || (top && top->showing)) {
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
  }
  switch (node->role) {
    case AccessibleRole::Frame:
      atk_state_set_add_state(states, ATK_STATE_RESIZABLE);
      if (node->active) atk_state_set_add_state(states, ATK_STATE_ACTIVE);
      break;
    case AccessibleRole::Alert:
      atk_state_set_add_state(states, ATK_STATE_MODAL);
      if (node->active) atk_state_set_add_state(states, ATK_STATE_ACTIVE);
      break;
    case AccessibleRole::PushButton:
      atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
      if (node->focused) atk_state_set_add_state(states, ATK_STATE_FOCUSED);
      break;
    case AccessibleRole::Label:
    case AccessibleRole::Canvas: break;
  }
  return states;
}

// Where the node is, as its back end tells; -1 each where it cannot.
void nodeExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
  *x = *y = *width = *height = -1;
  AccessibleNode* node = nodeOf(component);
  if (!node || !node->place) return;
  AccessibleCoords coords = type == ATK_XY_WINDOW   ? AccessibleCoords::Window
                            : type == ATK_XY_PARENT ? AccessibleCoords::Parent
                                                    : AccessibleCoords::Screen;
  std::optional<Rect> r = node->place(coords);
  if (!r) return;
  *x = r->left;
  *y = r->top;
  *width = r->width;
  *height = r->height;
}

gboolean buttonDoAction(AtkAction* action, gint i) {
  if (i != 0 || !nodeOf(action) || !instance) return FALSE;
  instance->queuePress(ATK_OBJECT(action));
  return TRUE;
}

AtkObject* utilRoot() { return instance ? instance->root() : nullptr; }

// The bridge adds its listeners to ATK's events only while an assistive
// technology listens, and sends an event only to those that asked for it.
// The window's activation and the focus happened before a screen reader
// that starts later was there to hear them, and it presents nothing until
// the next ones. So the tree's state is said once the bridge's listeners
// are added (a tree there before the bridge: a bus started after the
// program), and again to each screen reader that starts listening to a
// window's activation or to the focus, with the window active or the
// message box open, as it would have heard them had it been there all
// along. (Those listening already hear them again: they say what is.)
guint (*addListenerOfAtk)(GSignalEmissionHook, const gchar*) = nullptr;
void (*removeListenerOfAtk)(guint) = nullptr;

gboolean announceLater(gpointer) {
  if (instance) instance->announce();
  return G_SOURCE_REMOVE;
}

guint utilAddListener(GSignalEmissionHook listener, const gchar* type) {
  guint id = addListenerOfAtk ? addListenerOfAtk(listener, type) : 0;
  if (!instance) return id;
  instance->listening(true);
  // After the bridge's other listeners, which it adds at the same time.
  if (instance->announcing()) g_idle_add_full(G_PRIORITY_LOW, announceLater, nullptr, nullptr);
  return id;
}

// The bridge takes its listeners away all together.
void utilRemoveListener(guint id) {
  if (removeListenerOfAtk) removeListenerOfAtk(id);
  if (instance) instance->listening(false);
}

// Whether a listener to `event` as the registry names it ("Window:",
// "Object:StateChanged:Focused"; an empty part stands for any) hears
// `wanted`.
bool hears(const char* event, const char* wanted) {
  while (*event) {
    std::size_t part = std::strcspn(event, ":"), other = std::strcspn(wanted, ":");
    if (part && (part != other || std::strncmp(event, wanted, part) != 0)) return false;
    event += part + (event[part] == ':');
    wanted += other + (wanted[other] == ':');
  }
  return true;
}

// The registry's news of a listener added, passed on to the bridge, which
// adds the listener as this returns: the tree's state is said after that.
DBusHandlerResult listenerRegistered(DBusConnection*, DBusMessage* message, void*) {
  DBusMessageIter it;
  const char* client = nullptr;
  const char* event = nullptr;
  if (instance && dbus_message_is_signal(message, "org.a11y.atspi.Registry", "EventListenerRegistered") &&
      dbus_message_iter_init(message, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
    dbus_message_iter_get_basic(&it, &client);
    if (dbus_message_iter_next(&it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
      dbus_message_iter_get_basic(&it, &event);
      if (hears(event, "Window:Activate") || hears(event, "Object:StateChanged:Focused"))
        instance->greet(client);
    }
  }
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}
const gchar* utilToolkitName() { return "linedraw"; }
const gchar* utilToolkitVersion() { return "1.0"; }

// The bridge is not cleaned up: the process ends next, and the bus tells
// screen readers that the program has gone when its connection closes.
// at-spi2-core 2.56 (Debian 13) cannot clean up after a tree it has
// cached, the application's object always among it: its cache hands each
// entry's value, which is empty, instead of the object to
// g_object_weak_unref (GLib's critical warning on standard error), and so
// leaves its weak references on the objects, whose release would then
// write into the freed cache.
AtkBridge::~AtkBridge() {
  if (filtering_) dbus_connection_remove_filter(atspi_get_a11y_bus(), listenerRegistered, nullptr);
  for (AtkObject* object : pressesDue_) g_object_unref(object);
  releaseAll(tree_.root());
  instance = nullptr;
}

bool AtkBridge::start() {
  instance = this;
  AtkUtilClass* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
  util->get_root = utilRoot;
  util->get_toolkit_name = utilToolkitName;
  util->get_toolkit_version = utilToolkitVersion;
  if (util->add_global_event_listener != utilAddListener) {
    addListenerOfAtk = util->add_global_event_listener;
    util->add_global_event_listener = utilAddListener;
    removeListenerOfAtk = util->remove_global_event_listener;
    util->remove_global_event_listener = utilRemoveListener;
  }
  g_type_class_unref(util);
  AccessibleNode& app = tree_.root();
  app.peer = g_object_new(nodeType(), nullptr);
  reinterpret_cast<LinedrawNode*>(app.peer)->node = &app;
  atk_object_set_role(root(), ATK_ROLE_APPLICATION);
  atk_object_set_name(root(), app.name.c_str());
  g_set_prgname(app.name.c_str());
  // The windows there already, before the bridge reads the tree; which
  // of them has the keyboard and which control the focus is said once the
  // bridge listens.
  for (AccessibleNode* child : app.children) createAll(*child);
  announce_ = !app.children.empty();
  g_main_context_acquire(g_main_context_default());
  // The connection the bridge takes: the registry's news of a listener
  // comes to this filter before the bridge's, which keeps it to itself.
  if (DBusConnection* bus = atspi_get_a11y_bus())
    filtering_ = dbus_connection_add_filter(bus, listenerRegistered, nullptr, nullptr);
  return atk_bridge_adaptor_init(nullptr, nullptr) == 0;
}

void AtkBridge::greet(const char* client) {
  if (!client || !greeted_.insert(client).second) return;
  announce_ = true;
  // Once the bridge has taken the news and knows whom to send to.
  g_idle_add_full(G_PRIORITY_LOW, announceLater, nullptr, nullptr);
}

// Said only while the bridge listens: said before, or after it stopped, it
// would reach nobody.
void AtkBridge::announce() {
  if (!announce_ || !listening_) return;
  announce_ = false;
  for (AccessibleNode* child : tree_.root().children) announceAll(*child);
}

void AtkBridge::createAll(AccessibleNode& node) {
  create(node);
  for (AccessibleNode* child : node.children) createAll(*child);
}

void AtkBridge::announceAll(AccessibleNode& node) {
  if (node.showing) changed(node, AccessibleState::Showing);
  if (node.active) changed(node, AccessibleState::Active);
  if (node.focused) changed(node, AccessibleState::Focused);
  for (AccessibleNode* child : node.children) announceAll(*child);
}

void AtkBridge::prepare(std::vector<pollfd>& fds, int& timeout) {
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

void AtkBridge::dispatch(const std::vector<pollfd>& fds, std::size_t first) {
  for (gint i = 0; i < pollCount_; ++i)
    pollFds_[std::size_t(i)].revents = gushort(fds[first + std::size_t(i)].revents);
  GMainContext* context = g_main_context_default();
  if (g_main_context_check(context, priority_, pollFds_.data(), pollCount_)) g_main_context_dispatch(context);
  runPresses();
}

// Each press once, in the order asked; a press may run a loop of its own
// (a message box), which runs the presses asked meanwhile. A button that
// has gone meanwhile presses nothing.
void AtkBridge::runPresses() {
  while (!pressesDue_.empty()) {
    AtkObject* object = pressesDue_.front();
    pressesDue_.erase(pressesDue_.begin());
    AccessibleNode* node = nodeOf(object);
    std::function<void()> press = node ? node->press : nullptr;
    g_object_unref(object);
    if (press) press();
  }
}

void AtkBridge::create(AccessibleNode& node) {
  GType type = node.role == AccessibleRole::PushButton                                    ? buttonNodeType()
               : node.role == AccessibleRole::Frame || node.role == AccessibleRole::Alert ? windowNodeType()
                                                                                          : nodeType();
  node.peer = g_object_new(type, nullptr);
  reinterpret_cast<LinedrawNode*>(node.peer)->node = &node;
  static const AtkRole roles[] = {ATK_ROLE_FRAME, ATK_ROLE_ALERT, ATK_ROLE_PUSH_BUTTON, ATK_ROLE_LABEL,
                                  ATK_ROLE_CANVAS};
  AtkObject* object = objectOf(&node);
  atk_object_set_role(object, roles[int(node.role)]);
  atk_object_set_name(object, node.name.c_str());
  atk_object_set_parent(object, objectOf(node.parent));
}

void AtkBridge::added(AccessibleNode& node) {
  create(node);
  g_signal_emit_by_name(objectOf(node.parent), "children-changed::add",
                        gint(node.parent->children.size() - 1), objectOf(&node));
}

void AtkBridge::removed(AccessibleNode& node, std::size_t index) {
  AtkObject* object = objectOf(&node);
  if (!object) return;
  if (node.role == AccessibleRole::Frame || node.role == AccessibleRole::Alert)
    g_signal_emit_by_name(object, "destroy");
  g_signal_emit_by_name(objectOf(node.parent), "children-changed::remove", gint(index), object);
  release(node);
}

// The object may outlive the node while the bridge holds it: it then
// answers as defunct.
void AtkBridge::release(AccessibleNode& node) {
  AtkObject* object = objectOf(&node);
  if (!object) return;
  reinterpret_cast<LinedrawNode*>(object)->node = nullptr;
  atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
  g_object_unref(object);
  node.peer = nullptr;
}

void AtkBridge::releaseAll(AccessibleNode& node) {
  for (AccessibleNode* child : node.children) releaseAll(*child);
  release(node);
}

void AtkBridge::changed(AccessibleNode& node, AccessibleState state) {
  AtkObject* object = objectOf(&node);
  if (!object) return;
  switch (state) {
    case AccessibleState::Showing:
      atk_object_notify_state_change(object, ATK_STATE_VISIBLE, TRUE);
      atk_object_notify_state_change(object, ATK_STATE_SHOWING, TRUE);
      g_signal_emit_by_name(object, "create");
      break;
    case AccessibleState::Active:
      atk_object_notify_state_change(object, ATK_STATE_ACTIVE, node.active);
      g_signal_emit_by_name(object, node.active ? "activate" : "deactivate");
      break;
    case AccessibleState::Focused:
      atk_object_notify_state_change(object, ATK_STATE_FOCUSED, node.focused);
      break;
  }
}

}  // namespace

}  // namespace forms

// The module's one entry (accessible_tree.h); nothing when the bridge
// cannot reach the bus.
extern "C" __attribute__((visibility("default"))) forms::AccessibilityBridge* linedraw_atk_open(
    forms::AccessibleTree* tree) {
  auto bridge = std::make_unique<forms::AtkBridge>(*tree);
  if (!bridge->start()) return nullptr;
  return bridge.release();
}
