#ifndef ORBILOOP_MPRISBUSOBJECT_H
#define ORBILOOP_MPRISBUSOBJECT_H

#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class MprisService;

// The D-Bus face of the player at /org/mpris/MediaPlayer2: the interfaces
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player with their
// properties. Calls are answered from two tables, so that every bad call
// (unknown member, wrong argument types, a read-only or unknown property)
// gets its standard D-Bus error and changes nothing; introspection is
// written from the same tables.
class MprisBusObject : public QDBusVirtualObject
{
    Q_OBJECT

public:
    explicit MprisBusObject(MprisService *service);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    struct Argument {
        QString name;
        QString signature;
    };
    struct Method {
        QString interface;
        QString name;
        QVector<Argument> arguments;
        // Returns the reply to the call: a plain return or an error.
        std::function<QDBusMessage(const QDBusMessage &)> call;
        QString signature() const;
    };
    struct Property {
        QString interface;
        QString name;
        QString signature;
        std::function<QVariant()> read;
        std::function<void(const QVariant &)> write;  // empty: read-only
    };

    void addMethod(const QString &interface, const QString &name, QVector<Argument> arguments,
                   std::function<QDBusMessage(const QDBusMessage &)> call);
    void addAction(const QString &interface, const QString &name, std::function<void()> action);
    void addProperty(const QString &interface, const QString &name, const QString &signature,
                     std::function<QVariant()> read, std::function<void(const QVariant &)> write = nullptr);
    const Property *findProperty(const QString &interface, const QString &name) const;
    bool hasInterface(const QString &interface) const;
    QDBusMessage answerProperties(const QDBusMessage &message) const;
    QDBusMessage answerMethod(const QDBusMessage &message) const;

    void sendPropertiesChanged(const QVariantMap &changed);
    void sendSeeked(qlonglong positionUs);

    QVector<Method> m_methods;
    QVector<Property> m_properties;
};

#endif
