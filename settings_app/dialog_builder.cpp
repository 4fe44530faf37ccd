#include "dialog_builder.h"

#include "resource.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QSvgRenderer>

#include <cstring>

namespace {

constexpr const char* kIdProperty = "controlId";
constexpr int kIconSize = 32;  // the system's large icon

QWidget* MakeControl(QDialog& dialog, const ControlTemplate& c, const char* context, bool& defaultTaken)
{
    auto Text = [context](const char* text) { return DialogText(context, text); };
    switch (c.kind) {
    case ControlKind::DefPushButton:
    case ControlKind::PushButton: {
        auto* button = new QPushButton(Text(c.text), &dialog);
        // Qt has one default button per dialog: the first one the template marks as default.
        if (c.kind == ControlKind::DefPushButton && !defaultTaken) {
            button->setDefault(true);
            defaultTaken = true;
        }
        return button;
    }
    case ControlKind::Edit:
        return new QLineEdit(Text(c.text), &dialog);
    case ControlKind::Static: {
        auto* label = new QLabel(Text(c.text), &dialog);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(&dialog);
        label->setPixmap(ProgramIcon().pixmap(kIconSize, kIconSize));
        return label;
    }
    case ControlKind::GroupBox: {
        // The title sits on the frame's top line, as the template's layout expects, rather than
        // above the frame as the toolkit's own style would put it.
        auto* group = new QGroupBox(Text(c.text), &dialog);
        int half = QFontMetrics(dialog.font()).height() / 2;
        group->setStyleSheet(QString("QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: %1px; }"
                                     "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                                     " left: 5px; top: 0px; padding: 0px 1px; }")
                                 .arg(half));
        return group;
    }
    case ControlKind::Trackbar: {
        auto* slider = new QSlider(Qt::Horizontal, &dialog);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(10);
        return slider;
    }
    case ControlKind::RadioButton:
        return new QRadioButton(Text(c.text), &dialog);
    case ControlKind::CheckBox:
        return new QCheckBox(Text(c.text), &dialog);
    }
    return nullptr;
}

// A button's or label's text as it is drawn: a single "&" marks the mnemonic and is not shown.
QString ShownText(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

// The width a control needs to show its whole text, from where its style puts the text; 0 for a
// control without text.
int NeededWidth(QWidget* w)
{
    // The style sheet that puts a group's title on its frame is applied now, not at the first show.
    w->ensurePolished();
    const QFontMetrics metrics(w->font());
    const QStyle* style = w->style();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty()) return 0;
        return label->width() - label->contentsRect().width() + metrics.horizontalAdvance(label->text());
    }
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        if (box->title().isEmpty()) return 0;
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        QRect title = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        // As far from the frame's right end as from its left.
        return 2 * title.left() + title.width();
    }
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button || button->text().isEmpty()) return 0;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QStyle::SubElement contents = qobject_cast<QCheckBox*>(w)      ? QStyle::SE_CheckBoxContents
                                  : qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents
                                                                   : QStyle::SE_PushButtonContents;
    if (contents == QStyle::SE_PushButtonContents) {
        if (auto* push = qobject_cast<QPushButton*>(w); push && push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
    }
    QRect room = style->subElementRect(contents, &option, button);
    int text = metrics.horizontalAdvance(ShownText(button->text()));
    // A push button's text keeps a character's room off its frame.
    if (contents == QStyle::SE_PushButtonContents) text += metrics.averageCharWidth();
    return button->width() - room.width() + text;
}

}  // namespace

QFont DialogFont(const char* face, int pointSize)
{
    QFont font;
    if (std::strcmp(face, "ＭＳ Ｐゴシック") == 0)
        font.setFamilies({"IPAPGothic", "IPA Pゴシック", "IPAGothic", "Noto Sans CJK JP", "sans-serif"});
    else
        font.setFamilies({QString::fromUtf8(face), "sans-serif"});
    font.setPointSize(pointSize);
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font)
{
    QFontMetrics metrics(font);
    return BaseUnitsFromFont(metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                             metrics.height());
}

QIcon ProgramIcon()
{
    // Drawn from the vector icon at each size, so that no image plugin is needed at run time.
    static const QIcon icon = [] {
        QIcon made;
        QSvgRenderer renderer(QString(":/tavindo/tavindo.svg"));
        if (!renderer.isValid()) return made;
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            renderer.render(&painter);
            painter.end();
            made.addPixmap(pixmap);
        }
        return made;
    }();
    return icon;
}

QString DialogText(const char* context, const char* text)
{
    if (!text || !*text) return {};
    QString shown = QCoreApplication::translate(context, text);
    if (shown.contains(QLatin1String("%1"))) shown = shown.arg(QStringLiteral(GLIMMORA_VERSION));
    return shown;
}

DialogControls BuildDialog(QDialog& dialog, const DialogTemplate& tmpl, const char* context)
{
    DialogControls made;
    dialog.setWindowTitle(DialogText(context, tmpl.title));
    dialog.setFont(DialogFont(tmpl.fontFace, tmpl.pointSize));
    made.units = BaseUnitsOf(dialog.font());
    PixelRect client = MapDialogRect({0, 0, tmpl.cx, tmpl.cy}, made.units);
    dialog.setFixedSize(client.width, client.height);

    bool defaultTaken = false;
    QButtonGroup* radios = nullptr;
    QWidget* lastFocusable = nullptr;
    for (const ControlTemplate& c : tmpl.controls) {
        QWidget* w = MakeControl(dialog, c, context, defaultTaken);
        PixelRect r = MapDialogRect(c.rect, made.units);
        if (c.kind == ControlKind::Icon)
            w->setGeometry(r.x, r.y, kIconSize, kIconSize);
        else
            w->setGeometry(r.x, r.y, r.width, r.height);
        w->setProperty(kIdProperty, c.id);

        if (c.kind == ControlKind::RadioButton) {
            // The radio buttons of a group are siblings of the other controls, as in the template,
            // so a button group (not the parent) keeps them exclusive.
            if (c.groupStart || !radios) {
                radios = new QButtonGroup(&dialog);
                made.radioGroups.push_back(radios);
            }
            radios->addButton(static_cast<QRadioButton*>(w), c.id);
        } else {
            radios = nullptr;
        }

        if (w->focusPolicy() & Qt::TabFocus) {
            if (lastFocusable) QWidget::setTabOrder(lastFocusable, w);
            lastFocusable = w;
        }
        if (c.id != IDC_STATIC) made.byId[c.id] = w;
        made.all.push_back(w);
    }

    // Texts longer than their rectangles (a translation, a wider font) widen the dialog as needed.
    std::vector<PixelRect> rects;
    std::vector<int> needed;
    for (QWidget* w : made.all) {
        rects.push_back({w->x(), w->y(), w->width(), w->height()});
        needed.push_back(NeededWidth(w));
    }
    int width = GrowToFit(rects, needed, client.width);
    for (std::size_t i = 0; i < rects.size(); ++i)
        made.all[i]->setGeometry(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    dialog.setFixedSize(width, client.height);

    // A text's mnemonic moves the focus to the control after it.
    for (std::size_t i = 0; i + 1 < made.all.size(); ++i)
        if (auto* label = qobject_cast<QLabel*>(made.all[i]); label && label->text().contains(QLatin1Char('&')))
            label->setBuddy(made.all[i + 1]);
    return made;
}

int ControlId(const QWidget* control)
{
    QVariant id = control ? control->property(kIdProperty) : QVariant();
    return id.isValid() ? id.toInt() : IDC_STATIC;
}
