#include "dialog_builder.h"

#include "resource.h"

#include <QButtonGroup>
#include <QCheckBox>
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
#include <QSvgRenderer>

#include <cstring>

namespace {

constexpr const char* kIdProperty = "controlId";
constexpr int kIconSize = 32;  // the system's large icon

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

QWidget* MakeControl(QDialog& dialog, const ControlTemplate& c, bool& defaultTaken)
{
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

DialogControls BuildDialog(QDialog& dialog, const DialogTemplate& tmpl)
{
    DialogControls made;
    dialog.setWindowTitle(Text(tmpl.title));
    dialog.setFont(DialogFont(tmpl.fontFace, tmpl.pointSize));
    made.units = BaseUnitsOf(dialog.font());
    PixelRect client = MapDialogRect({0, 0, tmpl.cx, tmpl.cy}, made.units);
    dialog.setFixedSize(client.width, client.height);

    bool defaultTaken = false;
    QButtonGroup* radios = nullptr;
    QWidget* lastFocusable = nullptr;
    for (const ControlTemplate& c : tmpl.controls) {
        QWidget* w = MakeControl(dialog, c, defaultTaken);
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
