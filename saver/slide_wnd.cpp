#include "slide_wnd.h"

#include "platform/trace.h"
#include "player/music_controller.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPalette>

CSlideWnd::CSlideWnd()
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
}

bool CSlideWnd::SetupShow()
{
    m_nIndex = 0;
    m_nPictureCount = 0;
    m_nMovieCount = 0;
    m_setup.exitMask = m_nExitMask;
    bool ok = PrepareShow(m_setup, platform::text::CurrentCodePage());
    m_nExitMask = m_setup.exitMask;
    m_nPictureCount = m_setup.pictureCount;
    m_nMovieCount = m_setup.movieCount;
    if (!ok) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Glimmora"),
                        QString::fromStdString(NoPicturesMessage(m_setup.settings.DataPath)),
                        QMessageBox::Ok);
        box.exec();
        platform::Trace("end no-pictures");
        return false;
    }
    return true;
}

bool CSaverWnd::CreateFullScreen()
{
    if (!SetupShow()) return false;
    // The music starts before the window exists and plays until the process ends.
    MusicList music{m_setup.settings.DataPath, {}};
    for (const MediaEntry& entry : m_setup.music.entries) music.names.push_back(entry.name);
    StartBackgroundMusic(std::move(music), {m_setup.settings.Sequence2, m_setup.settings.Repeat != 0,
                                            m_setup.settings.Sirent != 0, ReadVolumeSetting()});
    platform::Trace(ShowTraceLine(m_setup, false));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setCursor(Qt::BlankCursor);
    showFullScreen();
    return true;
}

void CSaverWnd::keyPressEvent(QKeyEvent*)
{
    platform::Trace("end key");
    close();
}
