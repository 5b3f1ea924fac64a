/*
 * Answers D-Bus calls by looking them up in tables of functions that the constructor fills once.
 * handleMessage() takes a call in and hands it to answerProperties() or answerMethod(), which
 * check the names and the argument signature before they run a function from the table, and which
 * return either a reply or an error. The functions pass the work on to the service, so no playback
 * state is kept here. In the other direction, two signals of the service go out on the session bus
 * as PropertiesChanged and Seeked.
 */
#include "mprisbusobject.h"

#include "mprisservice.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The standard D-Bus error names.
const QString errorUnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString errorUnknownInterface = QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface");
const QString errorUnknownProperty = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
const QString errorPropertyReadOnly = QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly");
const QString errorInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString errorNotSupported = QStringLiteral("org.freedesktop.DBus.Error.NotSupported");

// Names the D-Bus type of a value, such as "d" for a double. An empty result means that QtDBus
// knows no signature for the type; it matches no property, since each one is declared with a
// signature.
QString signatureOf(const QVariant &value)
{
    // A compound value can arrive as a QDBusArgument that is not yet unpacked. The type id then
    // says nothing about the content, so the signature is read from the argument itself.
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return value.value<QDBusArgument>().currentSignature();
    const char *signature = QDBusMetaType::typeToSignature(value.userType());
    return signature ? QString::fromLatin1(signature) : QString();
}

// Seek called with a 32-bit integer, for example, gives "Seek takes the arguments 'x', not 'i'".
QDBusMessage wrongArguments(const QDBusMessage &message, const QString &expected)
{
    return message.createErrorReply(errorInvalidArgs,
        QStringLiteral("%1 takes the arguments '%2', not '%3'").arg(message.member(), expected, message.signature()));
}
}

// Joins the argument types into the form that QDBusMessage::signature() has, so that the two can
// be compared as strings: SetPosition gives "ox", and a method without arguments gives an empty
// string.
QString MprisBusObject::Method::signature() const
{
    QString result;
    for (const Argument &argument : arguments)
        result += argument.signature;
    return result;
}

// The service is also the QObject parent, so this object is deleted along with the service whose
// pointer its functions capture. Nothing compares what a read function returns with the signature
// declared beside it: the two must be kept in step by hand, or clients get another type than
// introspection promises.
MprisBusObject::MprisBusObject(MprisService *service)
    : QDBusVirtualObject(service)
{
    // org.mpris.MediaPlayer2
    // A phone app is closed from its cover, not by a remote: neither Raise nor
    // Quit does anything, as CanRaise and CanQuit say.
    addAction(rootInterface, QStringLiteral("Raise"), [] {});
    addAction(rootInterface, QStringLiteral("Quit"), [] {});
    addProperty(rootInterface, QStringLiteral("Identity"), QStringLiteral("s"),
                [] { return QStringLiteral("orbiloop"); });
    addProperty(rootInterface, QStringLiteral("DesktopEntry"), QStringLiteral("s"),
                [] { return QStringLiteral("orbiloop"); });
    addProperty(rootInterface, QStringLiteral("CanQuit"), QStringLiteral("b"), [] { return false; });
    addProperty(rootInterface, QStringLiteral("CanRaise"), QStringLiteral("b"), [] { return false; });
    addProperty(rootInterface, QStringLiteral("HasTrackList"), QStringLiteral("b"), [] { return false; });
    addProperty(rootInterface, QStringLiteral("SupportedUriSchemes"), QStringLiteral("as"),
                [] { return MprisService::supportedUriSchemes(); });
    addProperty(rootInterface, QStringLiteral("SupportedMimeTypes"), QStringLiteral("as"),
                [] { return MprisService::supportedMimeTypes(); });

    // org.mpris.MediaPlayer2.Player: methods
    addAction(playerInterface, QStringLiteral("Next"), [service] { service->next(); });
    addAction(playerInterface, QStringLiteral("Previous"), [service] { service->previous(); });
    addAction(playerInterface, QStringLiteral("Pause"), [service] { service->pause(); });
    addAction(playerInterface, QStringLiteral("PlayPause"), [service] { service->playPause(); });
    addAction(playerInterface, QStringLiteral("Stop"), [service] { service->stop(); });
    addAction(playerInterface, QStringLiteral("Play"), [service] { service->play(); });
    addMethod(playerInterface, QStringLiteral("Seek"), { { QStringLiteral("Offset"), QStringLiteral("x") } },
              [service](const QDBusMessage &call) {
        // answerMethod() has already matched the signature, so argument 0 exists and is a 64-bit
        // integer.
        service->seekBy(call.arguments().at(0).toLongLong());
        return call.createReply();
    });
    addMethod(playerInterface, QStringLiteral("SetPosition"),
              { { QStringLiteral("TrackId"), QStringLiteral("o") }, { QStringLiteral("Position"), QStringLiteral("x") } },
              [service](const QDBusMessage &call) {
        // An "o" argument arrives as a QDBusObjectPath, so the text of the path has to be taken
        // out of it.
        const QString trackId = call.arguments().at(0).value<QDBusObjectPath>().path();
        const qlonglong positionUs = call.arguments().at(1).toLongLong();
        // Only OutOfRange becomes an error; with any other result the caller gets a plain reply.
        if (service->setPosition(trackId, positionUs) == MprisService::SetPositionResult::OutOfRange)
            return call.createErrorReply(errorInvalidArgs,
                QStringLiteral("Position %1 us lies outside the current song").arg(positionUs));
        return call.createReply();
    });
    addMethod(playerInterface, QStringLiteral("OpenUri"), { { QStringLiteral("Uri"), QStringLiteral("s") } },
              [service](const QDBusMessage &call) {
        if (!service->openUri(call.arguments().at(0).toString()))
            return call.createErrorReply(errorNotSupported, QStringLiteral("Only songs of the queue can be opened"));
        return call.createReply();
    });

    // org.mpris.MediaPlayer2.Player: properties. The queue repeats without
    // end at normal speed, so loop status and rate are fixed.
    addProperty(playerInterface, QStringLiteral("PlaybackStatus"), QStringLiteral("s"),
                [service] { return service->playbackStatus(); });
    addProperty(playerInterface, QStringLiteral("LoopStatus"), QStringLiteral("s"),
                [] { return QStringLiteral("Playlist"); });
    // The value is 1.0 and not 1, because an int would go out as "i" where "d" is declared.
    for (const QString &name : { QStringLiteral("Rate"), QStringLiteral("MinimumRate"), QStringLiteral("MaximumRate") })
        addProperty(playerInterface, name, QStringLiteral("d"), [] { return 1.0; });
    addProperty(playerInterface, QStringLiteral("Metadata"), QStringLiteral("a{sv}"),
                [service] { return service->metadata(); });
    // The one property with a write function, and so the one that Set accepts.
    addProperty(playerInterface, QStringLiteral("Volume"), QStringLiteral("d"),
                [service] { return service->volume(); },
                [service](const QVariant &value) { service->setVolume(value.toDouble()); });
    addProperty(playerInterface, QStringLiteral("Position"), QStringLiteral("x"),
                [service] { return service->positionUs(); });
    for (const QString &name : { QStringLiteral("CanGoNext"), QStringLiteral("CanGoPrevious"), QStringLiteral("CanPlay") })
        addProperty(playerInterface, name, QStringLiteral("b"), [service] { return service->hasSongs(); });
    addProperty(playerInterface, QStringLiteral("CanPause"), QStringLiteral("b"),
                [service] { return service->hasCurrentSong(); });
    addProperty(playerInterface, QStringLiteral("CanSeek"), QStringLiteral("b"),
                [service] { return service->canSeek(); });
    addProperty(playerInterface, QStringLiteral("CanControl"), QStringLiteral("b"), [] { return true; });

    connect(service, &MprisService::seeked, this, &MprisBusObject::sendSeeked);
    connect(service, &MprisService::playerPropertiesChanged, this, &MprisBusObject::sendPropertiesChanged);
}

void MprisBusObject::addMethod(const QString &interface, const QString &name, QVector<Argument> arguments,
                               std::function<QDBusMessage(const QDBusMessage &)> call)
{
    m_methods.append(Method{ interface, name, std::move(arguments), std::move(call) });
}

// Wraps a function that takes and returns nothing into a method with an empty argument list. A
// call that brings arguments is therefore refused before the action runs.
void MprisBusObject::addAction(const QString &interface, const QString &name, std::function<void()> action)
{
    addMethod(interface, name, {}, [action](const QDBusMessage &call) {
        action();
        return call.createReply();
    });
}

void MprisBusObject::addProperty(const QString &interface, const QString &name, const QString &signature,
                                 std::function<QVariant()> read, std::function<void(const QVariant &)> write)
{
    m_properties.append(Property{ interface, name, signature, std::move(read), std::move(write) });
}

// Both names must match exactly. The pointer leads into m_properties and would dangle if the
// vector grew; that holds because properties are added only in the constructor.
const MprisBusObject::Property *MprisBusObject::findProperty(const QString &interface, const QString &name) const
{
    for (const Property &property : m_properties) {
        if (property.interface == interface && property.name == name)
            return &property;
    }
    return nullptr;
}

// An interface added to the tables must be added here and to the loop in introspect() as well, or
// calls that name it are refused and clients never see it.
bool MprisBusObject::hasInterface(const QString &interface) const
{
    return interface == rootInterface || interface == playerInterface;
}

// Returning false leaves the message to QtDBus, true marks it as dealt with.
bool MprisBusObject::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // Introspection and Peer stay with QtDBus, which calls introspect().
    if (message.interface().startsWith(QLatin1String("org.freedesktop.DBus."))
            && message.interface() != propertiesInterface)
        return false;
    // The call is carried out here, before the check for a wanted reply, so a caller that asks for
    // no answer still gets its action.
    const QDBusMessage reply = message.interface() == propertiesInterface
        ? answerProperties(message) : answerMethod(message);
    if (!message.isReplyRequired())
        return true;
    return connection.send(reply);
}

QDBusMessage MprisBusObject::answerMethod(const QDBusMessage &message) const
{
    // D-Bus lets a caller leave the interface out, so an empty one is no error.
    if (!message.interface().isEmpty() && !hasInterface(message.interface()))
        return message.createErrorReply(errorUnknownInterface,
            QStringLiteral("No interface %1 here").arg(message.interface()));
    // Without an interface the first method of that name wins. This is unambiguous only as long as
    // the two interfaces share no method name.
    for (const Method &method : m_methods) {
        if (method.name != message.member()
                || (!message.interface().isEmpty() && method.interface != message.interface()))
            continue;
        // The match is exact, with no conversion between number types. It is what allows the
        // functions in the table to read their arguments by index.
        if (message.signature() != method.signature())
            return wrongArguments(message, method.signature());
        return method.call(message);
    }
    return message.createErrorReply(errorUnknownMethod, QStringLiteral("No method %1 here").arg(message.member()));
}

QDBusMessage MprisBusObject::answerProperties(const QDBusMessage &message) const
{
    const QString member = message.member();
    const QVariantList arguments = message.arguments();
    // An empty string stands for an unknown member, which works because all three known ones take
    // arguments.
    const QString expected = member == QLatin1String("Get") ? QStringLiteral("ss")
        : member == QLatin1String("GetAll") ? QStringLiteral("s")
        : member == QLatin1String("Set") ? QStringLiteral("ssv") : QString();
    if (expected.isEmpty())
        return message.createErrorReply(errorUnknownMethod, QStringLiteral("No method %1 here").arg(member));
    if (message.signature() != expected)
        return wrongArguments(message, expected);

    const QString interface = arguments.at(0).toString();
    // GetAll has to return before the code below, which reads a second argument that GetAll does
    // not have.
    if (member == QLatin1String("GetAll")) {
        if (!interface.isEmpty() && !hasInterface(interface))
            return message.createErrorReply(errorUnknownInterface, QStringLiteral("No interface %1 here").arg(interface));
        // The map is keyed by the bare name. An empty interface collects the properties of both
        // interfaces, so a name used in both would appear only once.
        QVariantMap all;
        for (const Property &property : m_properties) {
            if (interface.isEmpty() || property.interface == interface)
                all.insert(property.name, property.read());
        }
        return message.createReply(QVariant(all));
    }

    const QString name = arguments.at(1).toString();
    // An unknown or empty interface also ends here as an unknown property, unlike in GetAll.
    const Property *property = findProperty(interface, name);
    if (!property)
        return message.createErrorReply(errorUnknownProperty, QStringLiteral("No property %1.%2 here").arg(interface, name));
    // Get must answer with a variant, signature "v"; without the QDBusVariant wrapper the bare
    // value would be sent.
    if (member == QLatin1String("Get"))
        return message.createReply(QVariant::fromValue(QDBusVariant(property->read())));

    if (!property->write)
        return message.createErrorReply(errorPropertyReadOnly, QStringLiteral("%1 is read-only").arg(name));
    const QVariant value = arguments.at(2).value<QDBusVariant>().variant();
    // The "ssv" check above says nothing about what the variant holds, so its content is checked
    // here. An integer 1 sent to Volume has the signature "i", not "d", and is refused before
    // write() runs.
    if (signatureOf(value) != property->signature)
        return message.createErrorReply(errorInvalidArgs,
            QStringLiteral("%1 takes a '%2', not '%3'").arg(name, property->signature, signatureOf(value)));
    property->write(value);
    return message.createReply();
}

// Returns only the interface elements; QtDBus puts them into the surrounding node. The path is
// ignored, as the answer does not depend on it.
QString MprisBusObject::introspect(const QString &) const
{
    QString xml;
    for (const QString &interface : { rootInterface, playerInterface }) {
        xml += QStringLiteral("  <interface name=\"%1\">\n").arg(interface);
        for (const Method &method : m_methods) {
            if (method.interface != interface)
                continue;
            xml += QStringLiteral("    <method name=\"%1\">\n").arg(method.name);
            for (const Argument &argument : method.arguments)
                xml += QStringLiteral("      <arg name=\"%1\" type=\"%2\" direction=\"in\"/>\n")
                           .arg(argument.name, argument.signature);
            xml += QStringLiteral("    </method>\n");
        }
        for (const Property &property : m_properties) {
            if (property.interface == interface)
                xml += QStringLiteral("    <property name=\"%1\" type=\"%2\" access=\"%3\"/>\n")
                           .arg(property.name, property.signature,
                                property.write ? QStringLiteral("readwrite") : QStringLiteral("read"));
        }
        // Signals have no table, so this entry is written by hand and must agree with what
        // sendSeeked() sends.
        if (interface == playerInterface)
            xml += QStringLiteral("    <signal name=\"Seeked\">\n"
                                  "      <arg name=\"Position\" type=\"x\"/>\n"
                                  "    </signal>\n");
        xml += QStringLiteral("  </interface>\n");
    }
    return xml;
}

// The signal names the Player interface whatever the map holds, so only properties of that
// interface belong in it. The empty list at the end is that of properties announced without their
// new value.
void MprisBusObject::sendPropertiesChanged(const QVariantMap &changed)
{
    QDBusMessage signal = QDBusMessage::createSignal(MprisService::objectPath, propertiesInterface,
                                                     QStringLiteral("PropertiesChanged"));
    signal << playerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

// A qlonglong is sent as "x", the type that introspect() declares for Position.
void MprisBusObject::sendSeeked(qlonglong positionUs)
{
    QDBusMessage signal = QDBusMessage::createSignal(MprisService::objectPath, playerInterface,
                                                     QStringLiteral("Seeked"));
    signal << positionUs;
    QDBusConnection::sessionBus().send(signal);
}
