// The help centre: six pages of fixed help topics and the about page, chosen from a list at the
// left, opened from F1, the toolbar's help button and the home screen.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

#include "ui/kit/dialogs.h"

class QScrollArea;
class QStackedLayout;

namespace ui {

// One row of a topic page: its title and the text beside it.
struct HelpRow {
  QString title;
  QString text;
};

// One entry of the page list and, for the six topics, the rows of its page.
struct HelpPage {
  QString title;
  QList<HelpRow> rows;
};

// The six topic pages, in the list's order.
const QList<HelpPage>& helpTopicPages();
// The seven entries of the page list: the six topics and "关于".
QStringList helpPageTitles();

// The product's web site, shown and opened by the about page. A fixed address of the program,
// never built from anything read or typed.
QUrl helpSiteUrl();

// Opens an address in the user's browser; answers whether it could.
using UrlOpener = std::function<bool(const QUrl&)>;
// Puts `opener` in place of the desktop's browser (tests); an empty one restores the desktop's.
void setUrlOpener(UrlOpener opener);

class HelpDialog : public ScaledDialog {
 public:
  static constexpr int kDesignWidth = 880;
  static constexpr int kDesignHeight = 620;
  static constexpr int kPageCount = 7;

  explicit HelpDialog(QWidget* context);

  // The visible page, 0 to 6.
  int page() const { return _page; }
  // What a tap on the page list's entry i does.
  void showPage(int index);
  // Opens the web site; a failure shows nothing and the dialog stays open.
  void _openUrl();

  // For tests: the page list's entries and the scrolling column of each page.
  QWidget* navItem(int index) const { return navItems_.value(index); }
  QScrollArea* pageScroll(int index) const { return pages_.value(index); }

 private:
  QWidget* buildHeader();
  QWidget* buildNav();
  QScrollArea* buildTopicPage(const HelpPage& page);
  QScrollArea* buildAboutPage();

  int _page = 0;
  QList<QWidget*> navItems_;
  QList<QScrollArea*> pages_;
  QStackedLayout* stack_ = nullptr;
};

}  // namespace ui
