// Our Windows layer on Qt: windows, messages and the message loop over widgets and Qt's event
// loop, screens from QScreen, text conversion, the command line, and the in-memory stand-ins.
#include <fcntl.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "win32/layer.h"

namespace {

// ---- Handles and their state ----------------------------------------------------------------

struct WindowClass {
  UINT style = 0;
  WNDPROC procedure = nullptr;
  HICON icon = nullptr;
  // Only tested for null: a window of this class gets Qt's arrow cursor when a handle is set,
  // whichever handle it is.
  HCURSOR cursor = nullptr;
};

class LayerWidget;

// What the layer knows about one handle. A window made by CreateWindowExW has own and a procedure
// set; a plain Qt widget adopted by win32::handleFor has neither, so its messages end in
// DefWindowProcW.
struct Window {
  // Turns null by itself when the widget dies; windowOf then treats the handle as no window even
  // if this record is still in the map.
  QPointer<QWidget> widget;
  LayerWidget* own = nullptr;  // set when the layer made the widget (CreateWindowExW)
  WNDPROC procedure = nullptr;
  LONG_PTR userData = 0;
  // Physical pixels: a top-level window's rectangle on the virtual screen, a child's in its
  // parent's client area. Qt's widgets live in logical pixels and whole ones, so this is what
  // the Windows side reads back, exactly as it was set.
  RECT rect{};
  QSize logicalSize;  // what the layer last gave the widget, to tell that echo from a resize
  int dpi = 96;       // the DPI its last WM_DPICHANGED (or its creation) reported
  // Set by DestroyWindow on every window it is about to remove. From then on LayerWidget::event
  // leaves events to Qt alone and another DestroyWindow on the handle returns FALSE.
  bool destroying = false;
  // The title exactly as the program gave it. The widget's title has its [*] marks doubled for Qt,
  // so the text is read back from here.
  std::wstring text;
  std::map<DWORD, std::vector<BYTE>> attributes;
};

using RegistryKey = std::tuple<ULONG_PTR, std::wstring, std::wstring>;
struct RegistryValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};

// Everything the layer remembers, shared by all the calls below. No lock guards it, so the calls
// belong on one thread.
struct State {
  std::map<std::wstring, WindowClass> classes;
  std::unordered_map<ULONG_PTR, std::unique_ptr<Window>> windows;
  // The way back from a widget to its handle. An entry must go together with its record in
  // windows: a later widget may be allocated at the same address and would otherwise inherit a
  // dead handle.
  std::unordered_map<const QObject*, ULONG_PTR> byWidget;
  ULONG_PTR nextHandle = 0x10010;  // handles are never reused, so a stale one stays invalid
  std::deque<MSG> posted;
  // Kept apart from the posted queue so that GetMessageW hands out all posted messages before it
  // reports WM_QUIT.
  std::optional<int> quitCode;
  // The event loop of the innermost GetMessageW that is waiting, null when none is. It points to a
  // local variable of that call, which puts the outer value back before it returns.
  QEventLoop* waiting = nullptr;
  // Both lists are only ever appended to, since removing an entry would renumber the handles
  // already given out. A screen that is unplugged leaves a null pointer in its slot.
  std::vector<QIcon> icons;                 // HICON n is icons[n - 1]
  std::vector<QPointer<QScreen>> monitors;  // HMONITOR n is monitors[n - 1]
  bool watchingFonts = false;
  int comInitialised = 0;
  std::map<RegistryKey, RegistryValue> registry;
  std::optional<std::wstring> commandLineStandIn;
  // Owns the characters GetCommandLineW points to, so they stay valid until its next call.
  std::wstring commandLine;
  bool parentConsole = true;
  std::optional<bool> debugger;
  std::optional<std::string> consoleDevice;
};

State& state() {
  // Built on first use, so the layer also works when it is called while other globals are still
  // being initialised.
  static State s;
  return s;
}

ULONG_PTR key(HWND h) { return reinterpret_cast<ULONG_PTR>(h); }
HWND handleOf(ULONG_PTR k) { return reinterpret_cast<HWND>(k); }

// The one check of a handle: null for an unknown handle and for one whose widget is gone. The
// record lives behind a unique_ptr, so the pointer survives new windows being added but not the
// window's end. A window procedure may destroy any window, so look the handle up again after
// calling one.
Window* windowOf(HWND h) {
  auto& windows = state().windows;
  const auto it = windows.find(key(h));
  if (it == windows.end() || !it->second->widget) return nullptr;
  return it->second.get();
}

std::wstring lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return s;
}

// ---- Screens and pixels ----------------------------------------------------------------------
// Qt keeps a screen's origin and scales what lies beyond it; physical pixels do the same here.

QScreen* primaryScreen() {
  // The cast covers both no application object and a QCoreApplication without a GUI; there are no
  // screens to ask for in either case.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
             ? QGuiApplication::primaryScreen()
             : nullptr;
}

QRect nativeGeometry(const QScreen* s) {
  const QRect g = s->geometry();
  const qreal r = s->devicePixelRatio();
  return QRect(g.topLeft(), QSize(qRound(g.width() * r), qRound(g.height() * r)));
}

// Finds the screen that holds a physical point. If none does, the fallback decides: the nearest
// screen, the primary one, or null for any other value. Where scaled rectangles overlap, the first
// in Qt's list wins.
QScreen* screenAtPhysical(const QPoint& p, DWORD fallback) {
  if (primaryScreen() == nullptr) return nullptr;
  QScreen* nearest = nullptr;
  qint64 best = -1;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect n = nativeGeometry(s);
    if (n.contains(p)) return s;
    // The distance to the screen's edge on each axis, 0 when the point lies within its span. For a
    // screen of 1920 x 1080 at the origin, the point (-10, 5) gives dx 10 and dy 0, so a squared
    // distance of 100. On a tie the earlier screen stays.
    const qint64 dx = p.x() < n.left() ? n.left() - p.x() : std::max(0, p.x() - n.right());
    const qint64 dy = p.y() < n.top() ? n.top() - p.y() : std::max(0, p.y() - n.bottom());
    if (best < 0 || dx * dx + dy * dy < best) {
      best = dx * dx + dy * dy;
      nearest = s;
    }
  }
  if (fallback == MONITOR_DEFAULTTONEAREST) return nearest;
  if (fallback == MONITOR_DEFAULTTOPRIMARY) return primaryScreen();
  return nullptr;
}

qreal ratioOf(const QScreen* s) { return s ? s->devicePixelRatio() : 1.0; }

// Physical to logical pixels. A top-level position is scaled around its screen's origin, a child's
// around its parent's corner. With the screen origin at 1920 and ratio 1.5, a left edge of 2220
// becomes 1920 + 300 / 1.5 = 2120, and a width of 600 becomes 400.
QRect toLogical(const RECT& r, const QScreen* s, bool topLevel) {
  const qreal ratio = ratioOf(s);
  const QPoint origin = topLevel && s ? s->geometry().topLeft() : QPoint();
  const QPoint topLeft(origin.x() + qRound((r.left - origin.x()) / ratio),
                       origin.y() + qRound((r.top - origin.y()) / ratio));
  return QRect(topLeft,
               QSize(qRound((r.right - r.left) / ratio), qRound((r.bottom - r.top) / ratio)));
}

// The reverse of toLogical, but only up to rounding: at ratio 1.5 a physical width of 100 becomes
// 67 logical and comes back as 101. That is why Window::rect is kept and not recomputed when the
// layer made the change itself.
RECT toPhysical(const QRect& g, const QScreen* s, bool topLevel) {
  const qreal ratio = ratioOf(s);
  const QPoint origin = topLevel && s ? s->geometry().topLeft() : QPoint();
  const LONG left = origin.x() + qRound((g.x() - origin.x()) * ratio);
  const LONG top = origin.y() + qRound((g.y() - origin.y()) * ratio);
  return RECT{left, top, left + qRound(g.width() * ratio), top + qRound(g.height() * ratio)};
}

// A top-level window belongs to the screen under its stored top-left corner, so the answer is
// right even before Qt has moved the widget there. A child goes by its widget's screen.
QScreen* screenOfWindow(const Window& w) {
  if (w.widget && w.widget->isWindow())
    return screenAtPhysical(QPoint(w.rect.left, w.rect.top), MONITOR_DEFAULTTONEAREST);
  return w.widget ? w.widget->screen() : primaryScreen();
}

// ---- Messages ----------------------------------------------------------------------------------

LRESULT deliver(HWND h, UINT message, WPARAM wparam, LPARAM lparam);

// The widget of a window made by CreateWindowExW: it turns Qt's events into window messages.
class LayerWidget final : public QWidget {
 public:
  LayerWidget(HWND handle, QWidget* parent)
      : QWidget(parent, parent ? Qt::Widget : Qt::Window), handle_(handle) {
    // Closing this widget must not count towards Qt's own quitting; the program ends through
    // PostQuitMessage.
    setAttribute(Qt::WA_QuitOnClose, false);
  }
  // Lets DestroyWindow see that event() of this widget is still on the stack, in which case
  // deleting it at once would pull the object from under the running call.
  bool inEvent() const { return depth_ > 0; }

 protected:
  bool event(QEvent* e) override;

 private:
  void resized();
  void moved();
  void screenChanged();

  HWND handle_;
  int depth_ = 0;
};

// Qt handles the event first in the cases below except Close, and the window procedure is told
// afterwards. The procedure may call DestroyWindow on this very window; the depth count makes that
// deletion wait.
bool LayerWidget::event(QEvent* e) {
  Window* w = windowOf(handle_);
  // Events that come before the handle is registered, or once destruction has begun, are Qt's
  // business only.
  if (w == nullptr || w->destroying) return QWidget::event(e);
  // A count and not a flag, because events nest: a procedure called from one event can cause
  // another on the same widget, and the inner one must not clear the mark of the outer. The
  // destructor writes to the widget, so the widget has to outlive it.
  struct Depth {
    int& d;
    explicit Depth(int& n) : d(n) { ++d; }
    ~Depth() { --d; }
  } depth(depth_);
  switch (e->type()) {
    case QEvent::Close:
      // A close request from the window system waits its turn in the message queue, as the
      // close button's command does on Windows: the window may go while nothing is on the stack.
      e->ignore();
      PostMessageW(handle_, WM_CLOSE, 0, 0);
      return true;
    case QEvent::Resize: {
      const bool handled = QWidget::event(e);
      resized();
      return handled;
    }
    case QEvent::Move: {
      const bool handled = QWidget::event(e);
      moved();
      return handled;
    }
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: {
      const bool handled = QWidget::event(e);
      const WORD state = e->type() == QEvent::WindowActivate ? WA_ACTIVE : WA_INACTIVE;
      deliver(handle_, WM_ACTIVATE, MAKEWPARAM(state, 0), 0);
      return handled;
    }
    case QEvent::ThemeChange: {
      const bool handled = QWidget::event(e);
      if (isWindow()) deliver(handle_, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
      return handled;
    }
    case QEvent::ScreenChangeInternal: {
      const bool handled = QWidget::event(e);
      screenChanged();
      return handled;
    }
    default:
      return QWidget::event(e);
  }
}

void LayerWidget::resized() {
  Window* w = windowOf(handle_);
  // place() stores the logical size before it calls setGeometry, so an equal size here is the echo
  // of that call. Passing it on would send WM_SIZE twice and replace the exact physical size with
  // a rounded one.
  if (w == nullptr || size() == w->logicalSize) return;  // the layer's own change, told already
  // Resized from outside (the user, the window manager): the physical size follows.
  w->logicalSize = size();
  const qreal ratio = ratioOf(screenOfWindow(*w));
  // At ratio 1.5 a widget dragged to 400 x 300 becomes 600 x 450 physical pixels, and WM_SIZE
  // carries 600 in the low word and 450 in the high word.
  w->rect.right = w->rect.left + qRound(width() * ratio);
  w->rect.bottom = w->rect.top + qRound(height() * ratio);
  deliver(handle_, WM_SIZE, SIZE_RESTORED,
          MAKELPARAM(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top));
}

void LayerWidget::moved() {
  Window* w = windowOf(handle_);
  if (w == nullptr) return;
  const RECT expected = toPhysical(QRect(pos(), size()), screenOfWindow(*w), isWindow());
  // If the stored rectangle already maps to this position, the stored value is kept because it is
  // the exact one: at ratio 1.5 with the screen at 0, a left edge of 100 gives 67, which would
  // come back as 101. A real move from outside takes the new corner but keeps the physical size.
  if (toLogical(w->rect, screenOfWindow(*w), isWindow()).topLeft() == pos()) return;
  const LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  w->rect = RECT{expected.left, expected.top, expected.left + width, expected.top + height};
}

// Runs for top-level windows only and changes nothing but the recorded DPI. Going from 96 to 144
// gives a factor of 1.5, so 800 x 600 is suggested as 1200 x 900. It is up to the window procedure
// to apply that rectangle.
void LayerWidget::screenChanged() {
  Window* w = windowOf(handle_);
  if (w == nullptr || !isWindow()) return;
  const int dpi = win32::dpiOf(screen());
  if (dpi == w->dpi) return;
  // What Windows suggests on a move to a monitor of another DPI: the window where it is, its
  // size scaled from the old DPI to the new one, so that it keeps its logical size.
  const double factor = static_cast<double>(dpi) / w->dpi;
  // Stored before the message goes out, so that a further screen change raised while the procedure
  // handles it is measured from the new DPI.
  w->dpi = dpi;
  const RECT r = w->rect;
  RECT suggested{r.left, r.top,
                 r.left + static_cast<LONG>(std::lround((r.right - r.left) * factor)),
                 r.top + static_cast<LONG>(std::lround((r.bottom - r.top) * factor))};
  // The rectangle lives on this stack frame. That works because deliver calls the procedure
  // directly; this message must not be posted.
  deliver(handle_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

// Calls the window's procedure on the caller's stack. A handle that is no longer a window gives 0.
// After it returns the window may be gone, so a Window pointer taken before the call must not be
// used without a new lookup.
LRESULT deliver(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* w = windowOf(h);
  if (w == nullptr) return 0;
  if (w->procedure == nullptr) return DefWindowProcW(h, message, wparam, lparam);
  return w->procedure(h, message, wparam, lparam);
}

void watchFonts() {
  State& s = state();
  if (s.watchingFonts || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    return;
  s.watchingFonts = true;
  // Installed or removed fonts reach every top-level window, as Windows broadcasts them.
  QObject::connect(qApp, &QGuiApplication::fontDatabaseChanged, qApp, [] {
    // The handles are collected before any message is sent, because a procedure may create or
    // destroy windows and so change the map being walked. Handles that die in the meantime are
    // skipped by deliver.
    std::vector<ULONG_PTR> topLevels;
    for (const auto& [k, w] : state().windows) {
      if (w->own && w->widget && w->widget->isWindow()) topLevels.push_back(k);
    }
    for (ULONG_PTR k : topLevels) deliver(handleOf(k), WM_FONTCHANGE, 0, 0);
  });
}

// Enters a widget under the next free handle; the first is 0x10010, the second 0x10014.
// CreateWindowExW reads nextHandle before it calls this and counts on getting that same value.
ULONG_PTR registerWidget(QWidget* widget, std::unique_ptr<Window> w) {
  State& s = state();
  const ULONG_PTR k = s.nextHandle;
  s.nextHandle += 4;
  w->widget = widget;
  s.windows.emplace(k, std::move(w));
  s.byWidget[widget] = k;
  // A widget that goes without DestroyWindow (its parent went, its owner deleted it) takes its
  // handle with it.
  QObject::connect(widget, &QObject::destroyed, [k](QObject* gone) {
    State& st = state();
    // The pointer serves only as a map key here. After DestroyWindow both entries are gone
    // already, and erasing them again does nothing.
    st.byWidget.erase(gone);
    st.windows.erase(k);
  });
  return k;
}

// Sets a window's physical rectangle and the widget's logical geometry; WM_SIZE goes out at once
// when the size changed, as SetWindowPos sends it.
void place(HWND h, const RECT& r, bool move, bool size) {
  Window* w = windowOf(h);
  if (w == nullptr) return;
  const LONG width = size ? r.right - r.left : w->rect.right - w->rect.left;
  const LONG height = size ? r.bottom - r.top : w->rect.bottom - w->rect.top;
  const LONG left = move ? r.left : w->rect.left;
  const LONG top = move ? r.top : w->rect.top;
  // Compared with the old rectangle, so this has to come before the new one is stored.
  const bool sizeChanged =
      width != w->rect.right - w->rect.left || height != w->rect.bottom - w->rect.top;
  // The rectangle and the logical size are stored before setGeometry, since Qt may deliver the
  // move and resize events inside that call, and moved() and resized() recognise the layer's own
  // change by these values.
  w->rect = RECT{left, top, left + width, top + height};
  const bool topLevel = w->widget->isWindow();
  const QRect logical = toLogical(w->rect, screenOfWindow(*w), topLevel);
  w->logicalSize = logical.size();
  w->widget->setGeometry(logical);
  // Sent in physical pixels and only to windows the layer made; an adopted widget learns its size
  // from Qt.
  if (sizeChanged && w->own) deliver(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
}

// ---- Text ------------------------------------------------------------------------------------

constexpr char32_t kReplacement = 0xFFFD;

// True for code points that UTF-8 can carry: up to 0x10FFFF, without the surrogates 0xD800 to
// 0xDFFF.
bool validScalar(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// Expects a value that validScalar accepts. U+20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes UTF-8; an ill-formed sequence gives one replacement character, or fails when `strict`.
bool decodeUtf8(const unsigned char* p, size_t n, bool strict, std::u32string& out) {
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    int extra = 0;
    // The smallest code point that needs a sequence of this length. It catches overlong forms: C0
    // AF decodes to 0x2F, which is below 0x80 and therefore refused.
    char32_t c = 0, min = 0;
    if (b < 0x80) {
      out += b;
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, c = b & 0x07, min = 0x10000;
    } else {
      // A continuation byte without a lead byte, or a byte from F8 up, cannot start a sequence.
      extra = -1;
    }
    bool ok = extra > 0 && i + extra < n + 1 && i + extra <= n;
    for (int k = 1; ok && k <= extra; ++k) {
      // The bound check stops a sequence that is cut off by the end of the input from reading
      // beyond it.
      if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
        ok = false;
      else
        c = (c << 6) | (p[i + k] & 0x3F);
    }
    if (ok && (c < min || !validScalar(c))) ok = false;
    if (!ok) {
      if (strict) return false;
      out += kReplacement;
      // Only the first byte is skipped, and decoding starts again at the next one. An E2 82 at the
      // end of the input thus gives two replacement characters, one for each byte.
      ++i;
      continue;
    }
    out += c;
    i += extra + 1;
  }
  return true;
}

// ---- Command line ----------------------------------------------------------------------------

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::wstring quoted(const std::wstring& arg) {
  // An empty argument must be quoted too, or it would vanish between the spaces.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  // Backslashes are held back until the next character shows what they mean. Before a quote they
  // are doubled and one more escapes the quote; before anything else they are written as they are.
  // One backslash and a quote become three backslashes and a quote.
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote follows directly, so trailing backslashes are doubled to keep it from being
  // read as an escaped one.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

std::wstring processCommandLine() {
  // Without an application object the line is empty, which CommandLineToArgvW reads as the program
  // alone.
  if (QCoreApplication::instance() == nullptr) return {};
  const QStringList args = QCoreApplication::arguments();
  std::wstring line;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (i > 0) line += L' ';
    const std::wstring arg = args[i].toStdWString();
    // The program name is only ever quoted whole.
    line += i == 0 ? (arg.find_first_of(L" \t") == std::wstring::npos ? arg : L"\"" + arg + L"\"")
                   : quoted(arg);
  }
  return line;
}

// ---- Icons -------------------------------------------------------------------------------------

// Reads an icon resource: the images of an .ico file whose entries are PNG images.
QIcon readIcon(const QByteArray& data) {
  QIcon icon;
  // Reads little-endian numbers without checking the bounds; the size tests below must come before
  // each use.
  const auto u16 = [&](qsizetype at) {
    return static_cast<quint16>(static_cast<quint8>(data[at]) |
                                (static_cast<quint8>(data[at + 1]) << 8));
  };
  const auto u32 = [&](qsizetype at) {
    return static_cast<quint32>(u16(at)) | (static_cast<quint32>(u16(at + 2)) << 16);
  };
  if (data.size() < 6 || u16(0) != 0 || u16(2) != 1) return icon;
  const int count = u16(4);
  for (int i = 0; i < count; ++i) {
    // The entries follow the 6-byte header, 16 bytes each, so entry 2 starts at 38. A table that
    // is cut short ends the loop, and the images read so far are kept.
    const qsizetype entry = 6 + 16 * i;
    if (entry + 16 > data.size()) break;
    const quint32 size = u32(entry + 8), offset = u32(entry + 12);
    // Compared by subtraction, after the offset is known to lie inside the data, because offset +
    // size could overflow 32 bits. A bad entry is skipped without giving up the others.
    if (offset > static_cast<quint32>(data.size()) || size > data.size() - offset) continue;
    QImage image;
    if (image.loadFromData(data.mid(offset, size))) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

// Fixed values for handles that have nothing behind them. The layer only compares them and does
// not follow them as pointers.
constexpr ULONG_PTR kExecutable = 0x400000;
constexpr ULONG_PTR kUser32 = 0x7FF10000;
constexpr ULONG_PTR kScreenDc = 0x1;

}  // namespace

// ---- The layer's own interface
// -------------------------------------------------------------------

namespace win32 {

QWidget* widgetFor(HWND window) {
  Window* w = windowOf(window);
  return w ? w->widget.data() : nullptr;
}

HWND handleFor(QWidget* widget) {
  if (widget == nullptr) return nullptr;
  State& s = state();
  if (const auto it = s.byWidget.find(widget); it != s.byWidget.end()) return handleOf(it->second);
  // Adopts a widget the layer did not make: no procedure, and a physical rectangle worked out from
  // Qt's geometry because nothing on the Windows side has set one.
  auto w = std::make_unique<Window>();
  w->rect = toPhysical(widget->geometry(), widget->screen(), widget->isWindow());
  w->logicalSize = widget->size();
  w->text = widget->windowTitle().toStdWString();
  return handleOf(registerWidget(widget, std::move(w)));
}

QScreen* screenFor(HMONITOR monitor) {
  const auto n = reinterpret_cast<ULONG_PTR>(monitor);
  const auto& monitors = state().monitors;
  // Handles count from 1, so 0 stays free to mean no monitor.
  if (n == 0 || n > monitors.size()) return nullptr;
  return monitors[n - 1].data();
}

HMONITOR monitorFor(QScreen* screen) {
  if (screen == nullptr) return nullptr;
  auto& monitors = state().monitors;
  // The same screen must get the same handle each time, since programs compare them. A slot whose
  // screen is gone holds null and cannot match, so its number is not given to another screen.
  for (size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i] == screen) return reinterpret_cast<HMONITOR>(i + 1);
  }
  monitors.emplace_back(screen);
  return reinterpret_cast<HMONITOR>(monitors.size());
}

int dpiOf(const QScreen* screen) {
  if (screen == nullptr) return 96;
  // A logical DPI of 96 at a pixel ratio of 1.5 gives 144.
  return qRound(screen->logicalDotsPerInchX() * screen->devicePixelRatio());
}

}  // namespace win32

namespace win32::stand_in {

namespace {
// Folds the subkey and the value name to lower case. RegGetValueW builds its key the same way on
// its own, so a change here has to be made there as well.
RegistryKey registryKey(HKEY root, const std::wstring& subKey, const std::wstring& name) {
  return {reinterpret_cast<ULONG_PTR>(root), lower(subKey), lower(name)};
}
}  // namespace

void setRegistryDword(HKEY root, const std::wstring& subKey, const std::wstring& name,
                      DWORD value) {
  RegistryValue v{REG_DWORD, std::vector<BYTE>(4)};
  std::memcpy(v.bytes.data(), &value, 4);
  state().registry[registryKey(root, subKey, name)] = v;
}

void setRegistryString(HKEY root, const std::wstring& subKey, const std::wstring& name,
                       const std::wstring& value) {
  // Stored as Windows stores it: UTF-16 with its terminator.
  RegistryValue v{REG_SZ, {}};
  // Adding the terminator explicitly makes the loop store it too: "on" becomes the six bytes 6F 00
  // 6E 00 00 00.
  for (wchar_t c : value + L'\0') {
    v.bytes.push_back(static_cast<BYTE>(c & 0xFF));
    v.bytes.push_back(static_cast<BYTE>((c >> 8) & 0xFF));
  }
  state().registry[registryKey(root, subKey, name)] = v;
}

void removeRegistryValue(HKEY root, const std::wstring& subKey, const std::wstring& name) {
  state().registry.erase(registryKey(root, subKey, name));
}

std::optional<std::vector<BYTE>> windowAttribute(HWND window, DWORD attribute) {
  Window* w = windowOf(window);
  if (w == nullptr) return std::nullopt;
  const auto it = w->attributes.find(attribute);
  if (it == w->attributes.end()) return std::nullopt;
  return it->second;
}

void setCommandLine(std::optional<std::wstring> commandLine) {
  state().commandLineStandIn = std::move(commandLine);
}

void setParentConsole(bool present) { state().parentConsole = present; }
void setDebuggerPresent(std::optional<bool> present) { state().debugger = present; }
void setConsoleDevice(std::optional<std::string> path) { state().consoleDevice = std::move(path); }

}  // namespace win32::stand_in

// ---- kernel32
// ------------------------------------------------------------------------------------

BOOL AttachConsole(DWORD processId) {
  // A process here always has its parent's standard streams: that is its parent's console.
  return processId == ATTACH_PARENT_PROCESS && state().parentConsole ? TRUE : FALSE;
}

namespace {
// Shared by AllocConsole and freopen_s, so that the device tested by the first is the one opened
// by the second.
std::string consoleDevice() { return state().consoleDevice.value_or("/dev/tty"); }
}  // namespace

BOOL AllocConsole() {
  const std::string device = consoleDevice();
  if (device.empty()) return FALSE;
  // A trial opening only: it shows that the device can be written to, and the descriptor is closed
  // at once. A plain file that does not exist yet is created, readable and writable by its owner
  // alone.
  const int fd = ::open(device.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return FALSE;
  ::close(fd);
  return TRUE;
}

BOOL IsDebuggerPresent() {
  if (state().debugger) return *state().debugger ? TRUE : FALSE;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The label is ten characters long and atoi skips the white space after it. A tracer's process
    // id is not zero. Where the file or the line is missing, the answer is FALSE.
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0 ? TRUE : FALSE;
  }
  return FALSE;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName == nullptr) return reinterpret_cast<HMODULE>(kExecutable);
  return lower(moduleName) == L"user32.dll" ? reinterpret_cast<HMODULE>(kUser32) : nullptr;
}

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (fileName == nullptr) return nullptr;
  // The one library asked for by name is the window layer itself.
  std::string name(fileName);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return name == "user32.dll" || name == "user32" ? reinterpret_cast<HMODULE>(kUser32) : nullptr;
}

// Knows a single function of a single module and gives null for everything else. The caller has to
// cast the result back to the function's real signature.
FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (reinterpret_cast<ULONG_PTR>(module) != kUser32 || name == nullptr) return nullptr;
  if (std::strcmp(name, "EnableNonClientDpiScaling") == 0)
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&EnableNonClientDpiScaling));
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) { return module != nullptr ? TRUE : FALSE; }

LPWSTR GetCommandLineW() {
  State& s = state();
  s.commandLine = s.commandLineStandIn ? *s.commandLineStandIn : processCommandLine();
  return s.commandLine.data();
}

HLOCAL LocalFree(HLOCAL memory) {
  // Matches the malloc in CommandLineToArgvW; both have to use the same allocator.
  std::free(memory);
  return nullptr;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multi,
                        int multiSize, LPCSTR defaultChar, BOOL* usedDefaultChar) {
  (void)defaultChar;
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  if (codePage != CP_UTF8 || wide == nullptr || wideCount == 0 || multiSize < 0) return 0;
  // A negative count means a terminated string, and the terminator is converted and counted with
  // it: "A" gives 2 with -1 but 1 with a count of 1.
  const size_t n = wideCount < 0 ? std::wcslen(wide) + 1 : static_cast<size_t>(wideCount);
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    // Each wide character is taken as a whole code point. A surrogate is therefore invalid even in
    // a pair: it fails the call under WC_ERR_INVALID_CHARS and otherwise becomes a replacement
    // character.
    const auto c = static_cast<char32_t>(wide[i]);
    if (!validScalar(c)) {
      if (flags & WC_ERR_INVALID_CHARS) return 0;
      appendUtf8(out, kReplacement);
      continue;
    }
    appendUtf8(out, c);
  }
  if (out.size() > 0x7FFFFFFF) return 0;
  // A size of 0 asks for the space needed. Callers use this first and then call again with a
  // buffer; one that is too small gives 0 and is left untouched.
  if (multiSize == 0) return static_cast<int>(out.size());
  if (multi == nullptr || static_cast<size_t>(multiSize) < out.size()) return 0;
  std::memcpy(multi, out.data(), out.size());
  return static_cast<int>(out.size());
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multi, int multiCount, LPWSTR wide,
                        int wideSize) {
  if (codePage != CP_UTF8 || multi == nullptr || multiCount == 0 || wideSize < 0) return 0;
  const size_t n = multiCount < 0 ? std::strlen(multi) + 1 : static_cast<size_t>(multiCount);
  std::u32string decoded;
  if (!decodeUtf8(reinterpret_cast<const unsigned char*>(multi), n,
                  (flags & MB_ERR_INVALID_CHARS) != 0, decoded))
    return 0;
  if (decoded.size() > 0x7FFFFFFF) return 0;
  if (wideSize == 0) return static_cast<int>(decoded.size());
  if (wide == nullptr || static_cast<size_t>(wideSize) < decoded.size()) return 0;
  // One wide character for each code point, so the four bytes F0 9F 98 80 give a single character,
  // 0x1F600, and a result of 1.
  for (size_t i = 0; i < decoded.size(); ++i) wide[i] = static_cast<wchar_t>(decoded[i]);
  return static_cast<int>(decoded.size());
}

// ---- shell32 ---------------------------------------------------------------------------------

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count) {
  if (count == nullptr) return nullptr;
  std::vector<std::wstring> args;
  const wchar_t* p = commandLine ? commandLine : L"";
  if (*p == 0) {
    // An empty command line stands for the program alone.
    const QString program =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    args.push_back(program.toStdWString());
  } else {
    // The program name ends at the next quote when quoted, else at white space; no escapes.
    std::wstring program;
    if (*p == L'"') {
      for (++p; *p && *p != L'"'; ++p) program += *p;
      if (*p == L'"') ++p;
    } else {
      for (; *p && *p != L' ' && *p != L'\t'; ++p) program += *p;
    }
    args.push_back(program);
    // Splits the rest at blanks outside quotes. The line app "a b" c\"d gives the program app and
    // then the arguments a b and c"d.
    for (;;) {
      while (*p == L' ' || *p == L'\t') ++p;
      // Tested after the blanks are skipped, so trailing blanks add no empty argument.
      if (*p == 0) break;
      std::wstring arg;
      bool inQuotes = false;
      while (*p && (inQuotes || (*p != L' ' && *p != L'\t'))) {
        if (*p == L'\\') {
          size_t backslashes = 0;
          while (*p == L'\\') ++backslashes, ++p;
          if (*p == L'"') {
            // 2n backslashes and a quote: n backslashes and a quoting quote; 2n + 1: a literal
            // quote.
            arg.append(backslashes / 2, L'\\');
            // With an even number the quote is left in place and the next turn of the loop treats
            // it as an opening or closing one; with an odd number it is taken here as text.
            if (backslashes % 2 == 1) {
              arg += L'"';
              ++p;
            }
          } else {
            // Backslashes that do not stand before a quote are ordinary characters, so paths come
            // through unchanged.
            arg.append(backslashes, L'\\');
          }
        } else if (*p == L'"') {
          if (inQuotes && p[1] == L'"') {
            arg += L'"';  // a doubled quote inside quotes is one literal quote
            p += 2;
          } else {
            inQuotes = !inQuotes;
            ++p;
          }
        } else {
          arg += *p++;
        }
      }
      // Pushed even when it is empty, so a pair of quotes standing alone is an argument. A quote
      // that is not closed runs to the end of the line.
      args.push_back(arg);
    }
  }
  // One block, freed with LocalFree: the pointers, then the strings.
  size_t chars = 0;
  for (const auto& a : args) chars += a.size() + 1;
  // One more pointer than there are arguments, for the null at the end. The pointers come first
  // because they need the stricter alignment. With 8-byte pointers and 4-byte characters, the
  // arguments "app" and "x" take 24 + 6 * 4 = 48 bytes.
  const size_t pointers = (args.size() + 1) * sizeof(LPWSTR);
  auto* block = static_cast<unsigned char*>(std::malloc(pointers + chars * sizeof(wchar_t)));
  if (block == nullptr) return nullptr;
  auto** argv = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<wchar_t*>(block + pointers);
  for (size_t i = 0; i < args.size(); ++i) {
    argv[i] = text;
    // The extra character copies each string's terminator.
    std::wmemcpy(text, args[i].c_str(), args[i].size() + 1);
    text += args[i].size() + 1;
  }
  argv[args.size()] = nullptr;
  *count = static_cast<int>(args.size());
  return argv;
}

// ---- ole32, advapi32, dwmapi, gdi32
// -----------------------------------------------------------------

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) {
  (void)reserved;
  (void)coInit;
  // Nothing here needs COM; the count keeps the pairing of the calls honest.
  return state().comInitialised++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  // A call too many is ignored, so the count cannot go below zero.
  if (state().comInitialised > 0) --state().comInitialised;
}

LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, DWORD* type, void* data,
                     DWORD* size) {
  // Data without a size is refused, because the size is what tells how much room the buffer has.
  if (key == nullptr || (data != nullptr && size == nullptr)) return ERROR_INVALID_PARAMETER;
  const auto& registry = state().registry;
  const auto it = registry.find(
      {reinterpret_cast<ULONG_PTR>(key), lower(subKey ? subKey : L""), lower(value ? value : L"")});
  if (it == registry.end()) return ERROR_FILE_NOT_FOUND;
  const RegistryValue& v = it->second;
  // The low 16 bits name the types the caller accepts; none set means the type is not checked.
  const DWORD allowed = flags & 0xFFFF;
  const DWORD typeBit = v.type == REG_DWORD ? RRF_RT_REG_DWORD
                        : v.type == REG_SZ  ? RRF_RT_REG_SZ
                                            : 0;
  if (allowed != 0 && (allowed & typeBit) == 0) return ERROR_UNSUPPORTED_TYPE;
  if (type) *type = v.type;
  const auto needed = static_cast<DWORD>(v.bytes.size());
  if (data != nullptr) {
    // Too small a buffer gets the needed size reported but no partial data. With a null buffer the
    // call succeeds and just gives type and size, which is how callers learn how much to allocate.
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    std::memcpy(data, v.bytes.data(), needed);
  }
  if (size) *size = needed;
  return ERROR_SUCCESS;
}

HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID data, DWORD size) {
  Window* w = windowOf(window);
  if (w == nullptr || !w->widget->isWindow()) return E_HANDLE;
  if (data == nullptr || size == 0) return E_INVALIDARG;
  const auto* bytes = static_cast<const BYTE*>(data);
  // The bytes are copied, so the caller's buffer may go. They have no effect on the window itself;
  // stand_in::windowAttribute reads them back. Child windows are refused above.
  w->attributes[attribute] = std::vector<BYTE>(bytes, bytes + size);
  return S_OK;
}

int GetDeviceCaps(HDC dc, int index) {
  if (dc == nullptr) return 0;
  // Every device context stands for the primary screen, so the window given to GetDC makes no
  // difference.
  QScreen* screen = primaryScreen();
  if (screen == nullptr) return 0;
  if (index == LOGPIXELSX) return win32::dpiOf(screen);
  if (index == LOGPIXELSY)
    return qRound(screen->logicalDotsPerInchY() * screen->devicePixelRatio());
  return 0;
}

// ---- user32
// --------------------------------------------------------------------------------------

HDC GetDC(HWND window) {
  (void)window;
  return reinterpret_cast<HDC>(kScreenDc);
}

int ReleaseDC(HWND window, HDC dc) {
  (void)window;
  return dc != nullptr ? 1 : 0;
}

int GetSystemMetrics(int index) {
  QScreen* screen = primaryScreen();
  if (screen == nullptr) return 0;
  const QRect native = nativeGeometry(screen);
  if (index == SM_CXSCREEN) return native.width();
  if (index == SM_CYSCREEN) return native.height();
  return 0;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  // Null when no screen holds the point and the flags ask for no fallback.
  return win32::monitorFor(screenAtPhysical(QPoint(point.x, point.y), flags));
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  // Only the system's arrow: the cursor Qt gives a widget unless told otherwise.
  if (instance == nullptr && name == IDC_ARROW) return reinterpret_cast<HCURSOR>(32512);
  return nullptr;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  if (reinterpret_cast<ULONG_PTR>(instance) != kExecutable || !IS_INTRESOURCE(name)) return nullptr;
  // The executable's icon resources are Qt resources of the same number.
  QFile file(QStringLiteral(":/win32/icons/%1.ico").arg(reinterpret_cast<ULONG_PTR>(name)));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const QIcon icon = readIcon(file.readAll());
  if (icon.isNull()) return nullptr;
  State& s = state();
  // Every successful call adds an entry and returns its new number, even for an icon that was
  // loaded before. The size after the push is the index plus one, which keeps 0 free for failure.
  s.icons.push_back(icon);
  return reinterpret_cast<HICON>(s.icons.size());
}

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
      windowClass->lpfnWndProc == nullptr)
    return 0;
  State& s = state();
  const std::wstring name = lower(windowClass->lpszClassName);
  if (s.classes.count(name)) return 0;  // already registered, as Windows refuses it
  s.classes[name] = WindowClass{windowClass->style, windowClass->lpfnWndProc, windowClass->hIcon,
                                windowClass->hCursor};
  // The value just says that the call succeeded; CreateWindowExW finds a class by its name.
  return static_cast<ATOM>(0xC000 + s.classes.size());
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  (void)instance;
  if (className == nullptr) return FALSE;
  // Windows that exist already carry on, since each took a copy of the procedure when it was
  // created.
  return state().classes.erase(lower(className)) ? TRUE : FALSE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  // The order matters here: make the widget, register it, set its geometry, ask the procedure
  // through WM_NCCREATE and WM_CREATE, and only then set the title and show it.
  State& s = state();
  if (className == nullptr || QCoreApplication::instance() == nullptr) return nullptr;
  const auto cls = s.classes.find(lower(className));
  if (cls == s.classes.end()) return nullptr;
  QWidget* parentWidget = nullptr;
  if (parent != nullptr) {
    parentWidget = win32::widgetFor(parent);
    // A parent that was asked for but is not a window fails the call; it must not quietly produce
    // a top-level window.
    if (parentWidget == nullptr) return nullptr;
  }
  QGuiApplication::setQuitOnLastWindowClosed(false);  // the program quits with WM_QUIT
  watchFonts();

  // Read ahead because the widget needs its handle in the constructor. Nothing between here and
  // registerWidget may register another widget, or the two would disagree.
  const ULONG_PTR k = s.nextHandle;
  const HWND h = handleOf(k);
  auto* widget = new LayerWidget(h, parentWidget);
  widget->setObjectName(QString::fromWCharArray(className));
  auto record = std::make_unique<Window>();
  record->own = widget;
  record->procedure = cls->second.procedure;
  record->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  registerWidget(widget, std::move(record));
  Window* w = windowOf(h);
  const bool topLevel = parentWidget == nullptr;
  QScreen* screen = screenOfWindow(*w);
  // The starting DPI comes from the screen under the requested rectangle; later screen changes are
  // measured against it.
  w->dpi = win32::dpiOf(screen);
  const QRect logical = toLogical(w->rect, screen, topLevel);
  w->logicalSize = logical.size();
  widget->setGeometry(logical);
  if (cls->second.icon) {
    const auto n = reinterpret_cast<ULONG_PTR>(cls->second.icon);
    if (n >= 1 && n <= s.icons.size()) widget->setWindowIcon(s.icons[n - 1]);
  }
  if (cls->second.cursor) widget->setCursor(Qt::ArrowCursor);

  // The fields follow the order of the structure, with height before width and y before x. The
  // procedure gets param through it, and the structure lasts only as long as these two messages.
  CREATESTRUCTW create{
      param, instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
      title, className, exStyle};
  // A 0 from WM_NCCREATE or a -1 from WM_CREATE cancels the window. The lookup between them
  // matters because the first message may already have destroyed it, and w would then point to a
  // freed record.
  if (w->procedure(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0 ||
      windowOf(h) == nullptr ||
      w->procedure(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    if (windowOf(h)) DestroyWindow(h);
    return nullptr;
  }
  // WM_CREATE can destroy the window and still report success; w and widget must not be touched
  // after that.
  if (windowOf(h) == nullptr) return nullptr;
  if (title) {
    w->text = title;
    // Qt reads [*] in a title as the place of its "modified" mark; doubled, it is shown as plain
    // text.
    widget->setWindowTitle(
        QString::fromWCharArray(title).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
  }
  if (style & WS_VISIBLE) widget->show();
  return h;
}

BOOL DestroyWindow(HWND window) {
  Window* w = windowOf(window);
  // Also refuses a second call made by a procedure while it is handling WM_DESTROY.
  if (w == nullptr || w->destroying) return FALSE;
  State& s = state();
  // Guarded, because the procedures called below may delete the widget themselves.
  QPointer<QWidget> widget = w->widget;
  if (widget->isWindow()) widget->hide();
  // The window first, then the windows inside it, each told while its handle still works.
  std::vector<ULONG_PTR> doomed{key(window)};
  for (const auto& [k, other] : s.windows) {
    if (k != key(window) && other->widget && widget->isAncestorOf(other->widget))
      doomed.push_back(k);
  }
  // All are marked before the first procedure runs, so that a parent which destroys its children
  // in WM_DESTROY gets FALSE for them and no window is told twice.
  for (ULONG_PTR k : doomed) {
    if (Window* d = windowOf(handleOf(k))) d->destroying = true;
  }
  // Every window gets WM_DESTROY before any gets WM_NCDESTROY. Each handle is looked up again for
  // each message, since an earlier procedure may have removed it. Adopted widgets have no
  // procedure and are passed over.
  for (ULONG_PTR k : doomed) {
    if (Window* d = windowOf(handleOf(k)); d && d->procedure)
      d->procedure(handleOf(k), WM_DESTROY, 0, 0);
  }
  for (ULONG_PTR k : doomed) {
    if (Window* d = windowOf(handleOf(k)); d && d->procedure)
      d->procedure(handleOf(k), WM_NCDESTROY, 0, 0);
  }
  for (ULONG_PTR k : doomed) {
    const auto it = s.windows.find(k);
    if (it == s.windows.end()) continue;
    if (it->second->widget) s.byWidget.erase(it->second->widget.data());
    // The records go before the widget is deleted, so events raised by the deletion no longer find
    // a window to report to. From here on IsWindow says FALSE, even if the widget itself lingers
    // until its event is done.
    s.windows.erase(it);
  }
  if (widget) {
    auto* own = dynamic_cast<LayerWidget*>(widget.data());
    // A widget busy with one of its own events goes once that event is done.
    if (own && own->inEvent())
      widget->deleteLater();
    else
      delete widget.data();
  }
  return TRUE;
}

BOOL IsWindow(HWND window) { return windowOf(window) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND window) {
  Window* w = windowOf(window);
  // Qt counts a widget as visible only while its parents are shown too.
  return w && w->widget->isVisible() ? TRUE : FALSE;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  (void)wparam;
  Window* w = windowOf(window);
  if (w == nullptr) return 0;
  switch (message) {
    case WM_NCCREATE:
      // Anything but 0 lets CreateWindowExW go on.
      return TRUE;
    case WM_CLOSE:
      // A window that wants to ask before closing must handle WM_CLOSE itself and not pass it on
      // to here.
      DestroyWindow(window);
      return 0;
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<LPCWSTR>(lparam);
      w->text = text ? text : L"";
      w->widget->setWindowTitle(QString::fromStdWString(w->text).replace(QStringLiteral("[*]"),
                                                                         QStringLiteral("[*][*]")));
      return TRUE;
    }
    default:
      return 0;
  }
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return deliver(window, message, wparam, lparam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  State& s = state();
  // A null window is allowed: the message goes through the queue, and DispatchMessageW then drops
  // it.
  if (window != nullptr && windowOf(window) == nullptr) return FALSE;
  s.posted.push_back(MSG{window, message, wparam, lparam, 0, POINT{0, 0}});
  // Ends the wait of GetMessageW after the message is queued, so that it finds it there. If nobody
  // is waiting, the next GetMessageW sees the queue first.
  if (s.waiting) s.waiting->quit();
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  State& s = state();
  // A second call before the quit is reported replaces the first exit code.
  s.quitCode = exitCode;
  if (s.waiting) s.waiting->quit();
}

BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  (void)window;
  (void)filterMin;
  (void)filterMax;
  if (message == nullptr) return -1;
  State& s = state();
  for (;;) {
    // Posted messages come out in the order they were posted, and all of them before a pending
    // quit. The window and the filters are not looked at.
    if (!s.posted.empty()) {
      *message = s.posted.front();
      s.posted.pop_front();
      return TRUE;
    }
    if (s.quitCode) {
      *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(*s.quitCode), 0, 0, POINT{0, 0}};
      // The quit is reported once; a further GetMessageW would wait for messages again.
      s.quitCode.reset();
      return FALSE;
    }
    if (QCoreApplication::instance() == nullptr) return -1;
    // Qt's events are handled (and sent on as window messages) while the loop waits for a
    // posted message; a real event loop, so that deferred deletions happen too.
    QEventLoop loop;
    // A procedure called from this loop may run a message loop of its own. New messages must then
    // wake the inner one, and once that returns, the outer loop is the one to wake again.
    QEventLoop* outer = s.waiting;
    s.waiting = &loop;
    // Runs until PostMessageW or PostQuitMessage ends it. Should it return for another reason, the
    // checks above simply find nothing and a new wait begins.
    loop.exec();
    s.waiting = outer;
  }
}

BOOL TranslateMessage(const MSG* message) {
  (void)message;
  return FALSE;  // keys arrive as Qt's key events, already translated
}

LRESULT DispatchMessageW(const MSG* message) {
  if (message == nullptr || message->hwnd == nullptr) return 0;
  return deliver(message->hwnd, message->message, message->wParam, message->lParam);
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  Window* w = windowOf(window);
  // Only the user data slot exists. A result of 0 can mean a failure or simply that the earlier
  // value was 0.
  if (w == nullptr || index != GWLP_USERDATA) return 0;
  const LONG_PTR previous = w->userData;
  w->userData = value;
  return previous;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  Window* w = windowOf(window);
  if (w == nullptr || index != GWLP_USERDATA) return 0;
  return w->userData;
}

BOOL ShowWindow(HWND window, int command) {
  Window* w = windowOf(window);
  if (w == nullptr) return FALSE;
  QWidget* widget = w->widget;
  const BOOL wasVisible = widget->isVisible() ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE:
      widget->hide();
      break;
    case SW_SHOWNORMAL:
      // Also brings a minimised or maximised window back to its normal size, which show() does
      // not.
      widget->showNormal();
      if (widget->isWindow()) widget->activateWindow();
      break;
    default:
      widget->show();
      break;
  }
  return wasVisible;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  (void)insertAfter;
  if (windowOf(window) == nullptr) return FALSE;
  place(window, RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)},
        (flags & SWP_NOMOVE) == 0, (flags & SWP_NOSIZE) == 0);
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  Window* w = windowOf(window);
  if (w == nullptr) return FALSE;
  place(window, RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)}, true, true);
  if (repaint) {
    // Looked up again because place() may have sent WM_SIZE, and its handler may have destroyed
    // the window.
    if (QWidget* widget = win32::widgetFor(window)) widget->update();
  }
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  Window* w = windowOf(window);
  if (w == nullptr || rect == nullptr) return FALSE;
  // The frame belongs to the window manager: the client area is the whole window.
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  Window* w = windowOf(window);
  if (w == nullptr || rect == nullptr) return FALSE;
  *rect = w->rect;
  // A child's rectangle is relative to its parent, so the corners of the parents are added up to
  // the enclosing top-level window. A child at (10, 20) in a panel at (100, 50) in a window at
  // (300, 200) ends up at (410, 270). Parents without a handle get one on the way.
  for (QWidget* p = w->widget->parentWidget(); p != nullptr; p = p->parentWidget()) {
    const HWND ph = win32::handleFor(p);
    const Window* pw = windowOf(ph);
    rect->left += pw->rect.left, rect->right += pw->rect.left;
    rect->top += pw->rect.top, rect->bottom += pw->rect.top;
    if (p->isWindow()) break;
  }
  return TRUE;
}

HWND SetParent(HWND child, HWND parent) {
  Window* w = windowOf(child);
  if (w == nullptr) return nullptr;
  QWidget* parentWidget = nullptr;
  if (parent != nullptr) {
    parentWidget = win32::widgetFor(parent);
    if (parentWidget == nullptr || parentWidget == w->widget) return nullptr;
  }
  QWidget* widget = w->widget;
  // Read before setParent, which replaces it.
  const HWND previous = widget->parentWidget() ? win32::handleFor(widget->parentWidget()) : nullptr;
  // A window keeps being shown across the move unless it was hidden on purpose, as Windows keeps
  // its visible style; Qt hides a widget that changes parents.
  const bool hidden = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
  const LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  widget->setParent(parentWidget, parentWidget ? Qt::Widget : Qt::Window);
  // The window lands at the top-left corner of its new parent with its physical size unchanged, so
  // no WM_SIZE goes out. place() then works out the logical geometry for the screen it is on now.
  w->rect = RECT{0, 0, width, height};
  w->logicalSize = QSize();
  place(child, w->rect, true, true);
  if (!hidden) widget->show();
  return previous ? previous : (parent ? win32::handleFor(nullptr) : nullptr);
}

HWND GetParent(HWND window) {
  QWidget* widget = win32::widgetFor(window);
  // A top-level window has no parent for the caller, even if its widget has one in Qt.
  if (widget == nullptr || widget->isWindow()) return nullptr;
  return win32::handleFor(widget->parentWidget());
}

HWND SetFocus(HWND window) {
  // Asked before the focus moves. A handle that is not a window changes nothing and still gives
  // the current focus.
  const HWND previous = GetFocus();
  if (QWidget* widget = win32::widgetFor(window)) {
    // A widget inside the one asked for that has the keyboard already keeps it: the keys reach
    // what was asked for through it, as they reach a window through its focused child.
    QWidget* inner = widget->window()->focusWidget();
    if (inner && inner != widget && widget->isAncestorOf(inner) && inner->isVisible() &&
        inner->isEnabled()) {
      inner->setFocus(Qt::ActiveWindowFocusReason);
    } else {
      widget->setFocus(Qt::ActiveWindowFocusReason);
    }
  }
  return previous;
}

HWND GetFocus() {
  QWidget* focus = qobject_cast<QApplication*>(QCoreApplication::instance())
                       ? QApplication::focusWidget()
                       : nullptr;
  if (focus == nullptr) return nullptr;
  State& s = state();
  // Looks in the map directly and not through handleFor, so that merely asking does not give a
  // handle to a widget that has none; such a widget counts as no window.
  const auto it = s.byWidget.find(focus);
  return it == s.byWidget.end() ? nullptr : handleOf(it->second);
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  Window* w = windowOf(window);
  if (w == nullptr) return FALSE;
  // The procedure sees the change first and can refuse it: the title changes only if it passes
  // WM_SETTEXT on to DefWindowProcW.
  if (w->procedure) return deliver(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
  return DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int GetWindowTextLengthW(HWND window) {
  Window* w = windowOf(window);
  return w ? static_cast<int>(w->text.size()) : 0;
}

int GetWindowTextW(HWND window, LPWSTR text, int size) {
  Window* w = windowOf(window);
  if (w == nullptr || text == nullptr || size <= 0) return 0;
  // The size includes the terminator: "Title" read into 4 characters gives "Tit" and a result of
  // 3.
  const size_t n = std::min(w->text.size(), static_cast<size_t>(size - 1));
  std::wmemcpy(text, w->text.c_str(), n);
  text[n] = 0;
  return static_cast<int>(n);
}

BOOL EnableNonClientDpiScaling(HWND window) {
  // The window manager draws the frame here and scales it itself.
  return windowOf(window) ? TRUE : FALSE;
}

// ---- The C runtime's Windows names
// ----------------------------------------------------------------

errno_t freopen_s(FILE** result, const char* path, const char* mode, FILE* stream) {
  if (result == nullptr || path == nullptr || mode == nullptr || stream == nullptr) return EINVAL;
  const bool console = std::strcmp(path, "CONOUT$") == 0;
  const std::string target = console ? consoleDevice() : path;
  // A console has no position to write at: both streams add to its end, whatever the mode.
  *result = target.empty() ? nullptr : std::freopen(target.c_str(), console ? "a" : mode, stream);
  // With an empty device path freopen is not called and errno may be 0, so ENOENT keeps the
  // failure from looking like success.
  return *result ? 0 : (errno ? errno : ENOENT);
}

// dup2 returns the new descriptor, while callers of this name expect 0 for success.
int _dup2(int from, int to) { return ::dup2(from, to) < 0 ? -1 : 0; }

int _fileno(FILE* stream) { return ::fileno(stream); }
