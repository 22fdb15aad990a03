#pragma once
// The page's HTTP server: the dialog served on the loopback interface under a secret path,
// its static page, and the few requests the page makes (commit, step, filter, answer, and a
// held request by which the server knows that a page is still open).

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QTimer>
#include <map>
#include <memory>

class QTcpSocket;
class TWebDialog;

class TWebServer : public QAbstractHttpServer {
  Q_OBJECT
public:
  // Serves dialog, which must outlive the server.
  explicit TWebServer(TWebDialog &dialog, QObject *parent = nullptr);
  ~TWebServer() override;

  // Listens on 127.0.0.1 at port (0: one the system chooses); false when that fails.
  bool Listen(quint16 port);
  quint16 Port() const { return FPort; }
  // The page's address: http://127.0.0.1:<port>/<token>/.
  QByteArray Address() const;

  // How long a page may be away (a reload, a lost connection) before the dialog counts as
  // closed; the time the server holds a page's request before it answers it anyway.
  void SetAbsenceLimit(int milliseconds) { FAbsence.setInterval(milliseconds); }
  void SetHoldTime(int milliseconds) { FHoldTime = milliseconds; }

Q_SIGNALS:
  // The page answered (Ok or Cancel, the answer written).
  void Answered();
  // Every page that was open has gone, and none came back in time.
  void Closed();

protected:
  bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
  void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
  struct THeld;
  bool HostAllowed(const QHttpServerRequest &request) const;
  bool SameOrigin(const QHttpServerRequest &request) const;
  void Hold(const QHttpServerRequest &request, QTcpSocket *socket);
  void Release(QTcpSocket *socket);
  void HoldTimedOut(QTcpSocket *socket);
  void Finish(QTcpSocket *socket);

  TWebDialog &FDialog;
  QByteArray FToken;
  quint16 FPort = 0;
  QByteArray FPage;
  bool FAnswered = false;
  bool FSeen = false;
  int FHoldTime = 20000;
  QTimer FAbsence;
  std::map<QTcpSocket *, std::unique_ptr<THeld>> FHeld;
};
