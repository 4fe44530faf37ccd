#include "caption_panel.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

namespace {

constexpr int kWidthDlu = 235;
constexpr int kClientHeightDlu = 1;
constexpr int kFrame = 3;  // a dialog frame on each side

// Colours of an active title bar and of a dialog's face and edges.
const QColor kCaptionLeft(10, 36, 106);
const QColor kCaptionRight(166, 202, 240);
const QColor kCaptionText(255, 255, 255);
const QColor kFace(212, 208, 200);
const QColor kLight(255, 255, 255);
const QColor kShadow(128, 128, 128);
const QColor kDarkShadow(64, 64, 64);

int MulDivRounded(int a, int b, int c) { return static_cast<int>((static_cast<long long>(a) * b + c / 2) / c); }

int CaptionHeight(const QFont& font) { return QFontMetrics(font).height() + 8; }

}  // namespace

QFont CCaptionPanel::DialogFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("IPAMincho"), QStringLiteral("IPAexMincho"), QStringLiteral("Noto Serif CJK JP"),
                      QStringLiteral("serif")});
    font.setStyleHint(QFont::Serif);
    font.setPointSize(12);
    return font;
}

QSize CCaptionPanel::PanelSize(const QFont& font)
{
    // Dialog base units as the dialog manager takes them from the template's font: the average
    // width of the Latin letters, and the font's height.
    QFontMetrics metrics(font);
    int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    int baseX = (letters / 26 + 1) / 2;
    int baseY = metrics.height();
    int clientWidth = MulDivRounded(kWidthDlu, baseX, 4);
    int clientHeight = MulDivRounded(kClientHeightDlu, baseY, 8);
    return QSize(clientWidth + 2 * kFrame, CaptionHeight(font) + clientHeight + 2 * kFrame);
}

CCaptionPanel::CCaptionPanel(QWidget* owner, bool mayTakeFocus)
    : QWidget(owner), m_font(DialogFont()), m_bMayTakeFocus(mayTakeFocus)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Motion over the panel reaches it, and goes on to the show's window, which judges it.
    setMouseTracking(true);
    setFocusPolicy(mayTakeFocus ? Qt::ClickFocus : Qt::NoFocus);
}

void CCaptionPanel::Create()
{
    const QSize size = PanelSize(m_font);
    const int ownerHeight = parentWidget() ? parentWidget()->height() : size.height();
    setGeometry(0, ownerHeight - size.height(), size.width(), size.height());
}

void CCaptionPanel::SetWindowText(const QString& caption)
{
    m_caption = caption;
    setWindowTitle(caption);
    update();
}

void CCaptionPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect all = rect();
    p.fillRect(all, kFace);
    // A raised dialog edge: light on the top and left, shadows on the bottom and right.
    p.setPen(kLight);
    p.drawLine(all.left() + 1, all.top() + 1, all.right() - 1, all.top() + 1);
    p.drawLine(all.left() + 1, all.top() + 1, all.left() + 1, all.bottom() - 1);
    p.setPen(kShadow);
    p.drawLine(all.left() + 1, all.bottom() - 1, all.right() - 1, all.bottom() - 1);
    p.drawLine(all.right() - 1, all.top() + 1, all.right() - 1, all.bottom() - 1);
    p.setPen(kDarkShadow);
    p.drawLine(all.left(), all.bottom(), all.right(), all.bottom());
    p.drawLine(all.right(), all.top(), all.right(), all.bottom());

    const QRect bar(kFrame, kFrame, width() - 2 * kFrame, CaptionHeight(m_font));
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0, kCaptionLeft);
    gradient.setColorAt(1, kCaptionRight);
    p.fillRect(bar, gradient);

    // The title as much as fits, cut at the bar's right end.
    p.setFont(m_font);
    p.setPen(kCaptionText);
    const QRect text = bar.adjusted(4, 0, -4, 0);
    QString shown = QFontMetrics(m_font).elidedText(m_caption, Qt::ElideRight, text.width());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void CCaptionPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CCaptionPanel::mousePressEvent(QMouseEvent* event)
{
    if (m_bMayTakeFocus) setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}
