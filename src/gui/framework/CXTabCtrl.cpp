#include "gui/framework/CXTabCtrl.h"

#include <QLayout>

#include <QApplication>
#include <QPalette>
#include <QResizeEvent>
#include <QTabBar>
#include <stdexcept>

CXTabCtrl::CXTabCtrl(QWidget* parent) : QWidget(parent), m_bar(new QTabBar(this)) {
    m_bar->setDrawBase(true);
    m_bar->setExpanding(false);
    m_bar->move(0, 0);
    connect(m_bar, &QTabBar::currentChanged, this, &CXTabCtrl::OnCurrentChanged);
}

void CXTabCtrl::AddTab(QWidget* page, const QString& title, const char* tooltip) {
    if (page && page->parentWidget() != this) page->setParent(this);
    m_pages.emplace_back(page);
    m_enabled.push_back(true);
    m_internalChange = true;
    const int index = m_bar->addTab(title);
    m_internalChange = false;
    if (m_previous < 0) m_previous = m_bar->currentIndex();
    if (page) {
        PlacePage(page);
        page->setVisible(index == 0);
    }
    if (tooltip) m_toolTipTexts += QString::fromUtf8(tooltip);
    m_toolTipTexts += "\r\n";
    PaintTabState(index);
    m_bar->resize(width() > 0 ? width() : m_bar->sizeHint().width(), m_bar->sizeHint().height());
    updateGeometry();
}

void CXTabCtrl::CheckIndex(int index) const {
    if (index < 0 || index >= GetItemCount()) throw std::invalid_argument("tab index out of range");
}

void CXTabCtrl::EnableTab(int index, bool enable) {
    CheckIndex(index);
    if (m_enabled[index] == enable) return;
    m_enabled[index] = enable;
    PaintTabState(index);
    m_bar->update(m_bar->tabRect(index));
}

bool CXTabCtrl::IsTabEnabled(int index) const {
    CheckIndex(index);
    return m_enabled[index];
}

bool CXTabCtrl::SelectTab(int index) {
    if (index == m_bar->currentIndex() && index >= 0) return true;
    CheckIndex(index);
    if (!m_enabled[index]) return false;
    m_internalChange = true;
    m_bar->setCurrentIndex(index);
    m_internalChange = false;
    m_previous = index;
    ShowOnly(index);
    return true;
}

void CXTabCtrl::SetUpToolTips(QWidget*) {
    if (m_toolTipsSet) return;
    m_toolTipsSet = true;
    QString rest = m_toolTipTexts;
    for (int i = 0; i < GetItemCount(); ++i) {
        const int end = rest.indexOf("\r\n");
        const QString text = end < 0 ? rest : rest.left(end);
        m_bar->setTabToolTip(i, text);
        rest = end < 0 ? QString() : rest.mid(end + 2);
        // Blanks after a line break go too, but not the next line break: an
        // empty tooltip keeps its own line and the later tabs keep theirs.
        int skip = 0;
        while (skip < rest.size() && (rest.at(skip) == ' ' || rest.at(skip) == '\t')) ++skip;
        rest.remove(0, skip);
    }
}

int CXTabCtrl::GetCurSel() const { return m_bar->currentIndex(); }
int CXTabCtrl::GetItemCount() const { return m_bar->count(); }
QWidget* CXTabCtrl::GetPage(int index) const {
    return index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[index].data() : nullptr;
}

void CXTabCtrl::OnCurrentChanged(int index) {
    if (m_internalChange) return;
    if (index >= 0 && index < GetItemCount() && m_enabled[index]) {
        m_previous = index;
        ShowOnly(index);
    } else if (m_previous >= 0) {
        m_internalChange = true;
        m_bar->setCurrentIndex(m_previous);
        m_internalChange = false;
    }
    emit tabSelChanged();
}

void CXTabCtrl::ShowOnly(int index) {
    for (int i = 0; i < static_cast<int>(m_pages.size()); ++i)
        if (m_pages[i]) m_pages[i]->setVisible(i == index);
}

void CXTabCtrl::PaintTabState(int index) {
    const QPalette pal = palette();
    m_bar->setTabTextColor(index, m_enabled[index] ? pal.color(QPalette::Active, QPalette::ButtonText)
                                                   : pal.color(QPalette::Disabled, QPalette::ButtonText));
}

void CXTabCtrl::PlacePage(QWidget* page) {
    const int y = qMax(kPageY, m_bar->sizeHint().height() + 4);
    const int w = qMax(width() - 2 * kPageX, page->sizeHint().width());
    const int h = qMax(height() - y - kPageX, page->sizeHint().height());
    page->setGeometry(kPageX, y, w, h);
}

void CXTabCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_bar->resize(width(), m_bar->sizeHint().height());
    for (auto& page : m_pages)
        if (page) PlacePage(page);
}

QSize CXTabCtrl::sizeHint() const {
    int w = m_bar->sizeHint().width();
    int h = 0;
    for (const auto& page : m_pages)
        if (page) {
            w = qMax(w, page->sizeHint().width() + 2 * kPageX);
            h = qMax(h, page->sizeHint().height());
        }
    return QSize(w, qMax(kPageY, m_bar->sizeHint().height() + 4) + h + kPageX);
}

int CXTabCtrl::PagesMinimumWidth() const {
    int w = 0;
    // The width a page is given at least (its size hint, see PlacePage), or,
    // for controls placed by hand or a layout already wider than the page,
    // where its controls really end. (The controls of a layout that fits
    // stretch with the page, so where they end says nothing of the room they
    // need.)
    for (const auto& page : m_pages) {
        if (!page) continue;
        // A hidden page's layout keeps the places of its last showing until it
        // shows again: lay it out for the page's size now.
        if (page->layout()) {
            page->layout()->activate();
            page->layout()->setGeometry(page->rect());
        }
        const int end = page->childrenRect().isEmpty() ? 0 : page->childrenRect().right() + 1 + kPageX;
        const int used = !page->layout() || end > page->width() ? end : 0;
        w = qMax(w, qMax(page->sizeHint().width(), used) + 2 * kPageX);
    }
    return w;
}

QSize CXTabCtrl::minimumSizeHint() const {
    QSize s = sizeHint();
    // Never so narrow that the tab bar hides tabs behind its scroll arrows:
    // a page is found by its title, not by trying the arrows.
    s.setWidth(qMax(qMin(s.width(), 120), m_bar->sizeHint().width()));
    return s;
}
