#pragma once
// The camera preview of the video settings page: the engine hands I420
// frames on its own thread; each is copied into a picture of its own and
// handed to the UI thread through a latest-frame slot (no lock is held
// across the copy or the upload), where a YUV shader draws it. Without a frame for 2.5 s (and right
// after a show) a flat #1C1F25 background is drawn instead.

#include "latestframeslot.h"

#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <QByteArray>
#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QRecursiveMutex>
#include <QVector>
#include <QVector2D>
#include <QVector3D>

#include <functional>
#include <memory>

class QOpenGLShader;
class QOpenGLShaderProgram;
class QOpenGLTexture;

class mainui_setting_videodlg : public QOpenGLWidget, protected QOpenGLFunctions, public IKoCloudRTCVideoRenderCallback {
    Q_OBJECT
public:
    explicit mainui_setting_videodlg(QWidget* parent = nullptr);
    // `now`: milliseconds of a monotonic clock.
    mainui_setting_videodlg(QWidget* parent, std::function<qint64()> now);
    ~mainui_setting_videodlg() override;

    void OnRenderVideoFrame(const char* userId, TagKoCloudRTCStreamType streamType, KoCloudRTCVideoFrame* frame) override;

    // The client's top-level windows are raster only, so that the GL driver
    // (tens of MB) loads with the first preview shown rather than the first
    // window. A window about to hold a shown preview calls this first: one
    // not made yet (call from setVisible(true)) is made able to compose
    // OpenGL children; one made raster gets its native window made again.
    static void CreateHostWindow(QWidget* window);

    // The newest stored picture's size, the bytes each picture reserves
    // (grows only) and whether a picture counts as received.
    int VideoWidth() const;
    int VideoHeight() const;
    int BufferLength() const;
    bool HasFrame() const;
    // UI thread (the painter's side): the newest stored picture's bytes.
    QByteArray BufferSnapshot() const;

    // The check timer's step: a picture older than 2.5 s gives way to the background.
    void CheckStale();

signals:
    void notifyRender();

private slots:
    void onRender();

protected:
    void initializeGL() override;
    void paintGL() override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void initBakTextures();
    void initBakShaders();
    mutable LatestFrameSlot m_slot;
    // The picture the UI thread draws; only the UI thread touches it.
    mutable std::unique_ptr<LatestFrameSlot::Picture> m_front;
    // Guards the few fields below for a few instructions at a time.
    int m_nBufferLen = 0;
    int m_nVideoW = 0;
    int m_nVideoH = 0;
    bool m_bHasFrame = false;
    mutable QRecursiveMutex m_mutex;
    std::function<qint64()> m_now;
    qint64 m_lastFrameTime = 0;
    int m_nTimerId = 0;

    QOpenGLTexture* m_pTextureY = nullptr;
    QOpenGLTexture* m_pTextureU = nullptr;
    QOpenGLTexture* m_pTextureV = nullptr;
    GLuint m_idY = 0, m_idU = 0, m_idV = 0;
    QOpenGLShader* m_pVSHader = nullptr;
    QOpenGLShader* m_pFSHader = nullptr;
    QOpenGLShaderProgram* m_pShaderProgram = nullptr;
    GLint m_textureUniformY = -1, m_textureUniformU = -1, m_textureUniformV = -1;

    QOpenGLShaderProgram* m_pBakProgram = nullptr;
    QOpenGLTexture* m_pBakTexture = nullptr;
    QImage* m_pBakImage = nullptr;
    QVector<QVector3D> m_vertices;
    QVector<QVector2D> m_texCoords;
};
