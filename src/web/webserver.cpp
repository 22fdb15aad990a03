#include "web/webserver.h"

#include "web/webdialog.h"

#include "platform/errors.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace {

using TStatus = QHttpServerResponder::StatusCode;

// The page allows only its own scripts, styles and requests: no inline script or style,
// nothing from elsewhere, no plug-ins, no form sent anywhere, no base that moves its
// relative addresses.
const QByteArray ContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'";

// 192 bits from the system's random source, in the URL-safe Base64 alphabet.
QByteArray NewToken() {
  quint32 words[6];
  QRandomGenerator::system()->fillRange(words);
  return QByteArray(reinterpret_cast<const char *>(words), sizeof words)
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Compares in time that depends on the lengths only, so that the time of a refusal tells
// nothing about the token.
bool EqualSecret(QByteArrayView a, QByteArrayView b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i)
    diff |= uchar(a[i]) ^ uchar(b[i]);
  return diff == 0;
}

QByteArray Header(const QHttpServerRequest &request, QByteArrayView name) {
  for (const auto &[key, value] : request.headers())
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value.trimmed();
  return {};
}

bool HasHeader(const QHttpServerRequest &request, QByteArrayView name) {
  for (const auto &[key, value] : request.headers())
    if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

void Send(QHttpServerResponder &responder, TStatus status, const QByteArray &type,
          const QByteArray &body) {
  responder.writeStatusLine(status);
  responder.writeHeader("Content-Type", type);
  responder.writeHeader("Content-Length", QByteArray::number(body.size()));
  responder.writeHeader("Cache-Control", "no-store");
  responder.writeHeader("Content-Security-Policy", ContentSecurityPolicy);
  responder.writeHeader("X-Content-Type-Options", "nosniff");
  responder.writeHeader("Referrer-Policy", "no-referrer");
  responder.writeHeader("Cross-Origin-Resource-Policy", "same-origin");
  responder.writeHeader("Cross-Origin-Opener-Policy", "same-origin");
  responder.writeBody(body);
}

void SendText(QHttpServerResponder &responder, TStatus status, const QByteArray &text) {
  Send(responder, status, "text/plain; charset=utf-8", text + '\n');
}

void SendJson(QHttpServerResponder &responder, const QJsonObject &object) {
  Send(responder, TStatus::Ok, "application/json",
       QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QByteArray Resource(const QString &name) {
  QFile file(QStringLiteral(":/quillon/web/") + name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<QString> OptionalString(const QJsonValue &value) {
  if (value.isString()) return value.toString();
  return std::nullopt;
}

QJsonObject FieldJson(const TWebFieldResult &result) {
  QJsonObject out;
  out[QStringLiteral("taken")] = result.Taken;
  out[QStringLiteral("text")] = result.Text;
  if (!result.Taken) out[QStringLiteral("message")] = MessageWithFullStop(result.Message);
  return out;
}

} // namespace

// A page's request that the server holds open: while one is held the page is there.
struct TWebServer::THeld {
  explicit THeld(QHttpServerResponder &&r) : Responder(std::move(r)) {}
  QHttpServerResponder Responder;
  QTimer Timer;
  QMetaObject::Connection Gone;
};

TWebServer::TWebServer(TWebDialog &dialog, QObject *parent)
    : QAbstractHttpServer(parent), FDialog(dialog), FToken(NewToken()) {
  FAbsence.setSingleShot(true);
  FAbsence.setInterval(3000);
  connect(&FAbsence, &QTimer::timeout, this, [this] {
    if (!FAnswered && FHeld.empty()) Q_EMIT Closed();
  });
}

TWebServer::~TWebServer() {
  for (auto &[socket, held] : FHeld)
    QObject::disconnect(held->Gone);
  FHeld.clear();
}

bool TWebServer::Listen(quint16 port) {
  FPort = listen(QHostAddress(QHostAddress::LocalHost), port);
  return FPort != 0;
}

QByteArray TWebServer::Address() const {
  return "http://127.0.0.1:" + QByteArray::number(FPort) + '/' + FToken + '/';
}

// The Host header names this server, by the loopback address or the loopback name: a page
// of another site whose name was made to lead here (DNS rebinding) sends its own name.
bool TWebServer::HostAllowed(const QHttpServerRequest &request) const {
  const QByteArray host = Header(request, "Host");
  const QByteArray port = ':' + QByteArray::number(FPort);
  return host == "127.0.0.1" + port || host.compare("localhost" + port, Qt::CaseInsensitive) == 0;
}

// A request that changes something comes from the page itself. Its Origin is this server's;
// behind a proxy that serves the page under an address of its own, the browser's word
// that the request is same-origin stands for that (Sec-Fetch-Site, which no page can set).
// A browser that says the request comes from elsewhere is refused whatever its Origin, and
// the body is JSON, which no form of another site can send without asking first.
bool TWebServer::SameOrigin(const QHttpServerRequest &request) const {
  const QByteArray origin = Header(request, "Origin");
  const bool fetchSite = HasHeader(request, "Sec-Fetch-Site");
  const bool sameSite = Header(request, "Sec-Fetch-Site") == "same-origin";
  if (origin.isEmpty() || (fetchSite && !sameSite)) return false;
  if (!sameSite && origin.compare("http://" + Header(request, "Host"), Qt::CaseInsensitive) != 0)
    return false;
  return Header(request, "Content-Type").startsWith("application/json");
}

bool TWebServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
  QHttpServerResponder responder = makeResponder(request, socket);
  if (!HostAllowed(request)) {
    SendText(responder, TStatus::MisdirectedRequest, "Misdirected request");
    return true;
  }
  const QByteArray path = request.url().path(QUrl::FullyEncoded).toUtf8();
  const QByteArray prefix = '/' + FToken + '/';
  const bool underToken =
      path.size() >= prefix.size() && EqualSecret(path.first(prefix.size()), prefix);
  if (FAnswered || (!underToken && !EqualSecret(path, prefix.chopped(1)))) {
    SendText(responder, TStatus::NotFound, "Not found");
    return true;
  }
  const bool get = request.method() == QHttpServerRequest::Method::Get ||
                   request.method() == QHttpServerRequest::Method::Head;
  const bool post = request.method() == QHttpServerRequest::Method::Post;
  if (!underToken) {
    // The address without its last "/": the page's relative addresses need it.
    responder.writeStatusLine(TStatus::MovedPermanently);
    responder.writeHeader("Location", FToken + '/');
    responder.writeHeader("Content-Length", "0");
    responder.writeBody(QByteArray());
    return true;
  }
  const QByteArray name = path.mid(prefix.size());

  if (get) {
    if (name.isEmpty()) {
      if (FPage.isEmpty()) FPage = Resource(QStringLiteral("index.html"));
      QByteArray page = FPage;
      // The state rides in the page as a data block, which no script policy runs: the page
      // needs no second round trip before its first paint.
      page.replace("@STATE@", FDialog.StateJson());
      Send(responder, TStatus::Ok, "text/html; charset=utf-8", page);
    } else if (name == "dialog.js") {
      Send(responder, TStatus::Ok, "text/javascript; charset=utf-8",
           Resource(QStringLiteral("dialog.js")));
    } else if (name == "icon.svg") {
      Send(responder, TStatus::Ok, "image/svg+xml", Resource(QStringLiteral("icon.svg")));
    } else if (name == "dialog.css") {
      Send(responder, TStatus::Ok, "text/css; charset=utf-8",
           Resource(QStringLiteral("dialog.css")));
    } else {
      SendText(responder, TStatus::NotFound, "Not found");
    }
    return true;
  }
  if (!post) {
    SendText(responder, TStatus::MethodNotAllowed, "Method not allowed");
    return true;
  }
  if (!SameOrigin(request)) {
    SendText(responder, TStatus::Forbidden, "Forbidden");
    return true;
  }
  const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
  if (name == "wait") {
    Hold(request, socket);
    return true;
  }
  if (name == "commit") {
    SendJson(responder, FieldJson(FDialog.Commit(body.value(u"field").toInt(-1),
                                                 body.value(u"text").toString())));
  } else if (name == "step") {
    SendJson(responder, FieldJson(FDialog.Step(
                            body.value(u"field").toInt(-1), body.value(u"text").toString(),
                            body.value(u"modified").toBool(), body.value(u"steps").toInt())));
  } else if (name == "filter") {
    const std::shared_ptr<const TMatchRows> rows = FDialog.Filter(body.value(u"text").toString());
    QByteArray out = "{\"rows\":";
    if (!rows) {
      out += "null";
    } else {
      out += '[';
      for (size_t i = 0; i < rows->size(); ++i) {
        if (i > 0) out += ',';
        out += QByteArray::number((*rows)[i]);
      }
      out += ']';
    }
    out += '}';
    Send(responder, TStatus::Ok, "application/json", out);
  } else if (name == "answer") {
    TWebAnswerResult result;
    if (body.value(u"action").toString() == u"cancel") {
      result = FDialog.Cancel();
    } else {
      std::vector<std::optional<QString>> pending;
      for (const QJsonValue &value : body.value(u"pending").toArray())
        pending.push_back(OptionalString(value));
      std::vector<qsizetype> selected;
      for (const QJsonValue &value : body.value(u"selected").toArray())
        selected.push_back(qsizetype(value.toDouble(-1)));
      result = FDialog.Confirm(pending, std::move(selected), OptionalString(body.value(u"memo")));
    }
    QJsonObject out;
    out[QStringLiteral("answered")] = result.Answered;
    if (!result.Answered) {
      out[QStringLiteral("field")] = result.Field;
      out[QStringLiteral("text")] = result.Text;
      out[QStringLiteral("message")] = MessageWithFullStop(result.Message);
    }
    SendJson(responder, out);
    if (result.Answered) Finish(socket);
  } else {
    SendText(responder, TStatus::NotFound, "Not found");
  }
  return true;
}

void TWebServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
  QHttpServerResponder responder = makeResponder(request, socket);
  SendText(responder, TStatus::NotFound, "Not found");
}

void TWebServer::Hold(const QHttpServerRequest &request, QTcpSocket *socket) {
  FSeen = true;
  FAbsence.stop();
  // One held request per connection: a new one replaces the old.
  Release(socket);
  auto held = std::make_unique<THeld>(makeResponder(request, socket));
  held->Timer.setSingleShot(true);
  held->Timer.setInterval(FHoldTime);
  connect(&held->Timer, &QTimer::timeout, this, [this, socket] { HoldTimedOut(socket); });
  held->Gone = connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
    if (const auto it = FHeld.find(socket); it != FHeld.end()) {
      QObject::disconnect(it->second->Gone);
      FHeld.erase(it);
    }
    if (FHeld.empty() && !FAnswered) FAbsence.start();
  });
  held->Timer.start();
  FHeld.emplace(socket, std::move(held));
}

void TWebServer::Release(QTcpSocket *socket) {
  if (const auto it = FHeld.find(socket); it != FHeld.end()) {
    QObject::disconnect(it->second->Gone);
    FHeld.erase(it);
  }
}

void TWebServer::HoldTimedOut(QTcpSocket *socket) {
  const auto it = FHeld.find(socket);
  if (it == FHeld.end()) return;
  // Answered now and then, so that no proxy between gives up on a request held too long;
  // the page asks again at once.
  QJsonObject out;
  out[QStringLiteral("answered")] = FAnswered;
  SendJson(it->second->Responder, out);
  QObject::disconnect(it->second->Gone);
  FHeld.erase(it);
  if (FHeld.empty() && !FAnswered) FAbsence.start();
}

void TWebServer::Finish(QTcpSocket *socket) {
  FAnswered = true;
  FAbsence.stop();
  // The page answers once: nobody else is taken in from now on, and the other pages learn
  // that the dialog is over.
  for (QTcpServer *server : servers())
    server->close();
  for (auto &[held, entry] : FHeld) {
    QJsonObject out;
    out[QStringLiteral("answered")] = true;
    SendJson(entry->Responder, out);
    QObject::disconnect(entry->Gone);
    held->flush();
  }
  FHeld.clear();
  socket->flush();
  QTimer::singleShot(0, this, [this] { Q_EMIT Answered(); });
}
