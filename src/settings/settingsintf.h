#pragma once
// The interface a settings participant offers the registry, and the counted-interface base
// by which the registry holds its participants.

#include <QUuid>
#include <memory>

class TXmlFileStorage;

// The root of every interface. Objects travel as counted references to it and are asked
// for a further interface with a dynamic_cast. Interfaces derive from it virtually, so an
// object offering several of them has one IInterface part.
class IInterface {
public:
  virtual ~IInterface() = default;

protected:
  IInterface() = default;
  IInterface(const IInterface &) = default;
  IInterface &operator=(const IInterface &) = default;
};

// A counted reference to any interface: it keeps its object alive.
using TInterfaceRef = std::shared_ptr<IInterface>;

// The identifier of ISettingsHandler: {4EC9F1B1-3E44-40A9-8810-76500D48DE83}.
inline constexpr QUuid IID_ISettingsHandler{0x4EC9F1B1, 0x3E44, 0x40A9, 0x88, 0x10, 0x76,
                                            0x50,       0x0D,   0x48,   0xDE, 0x83};

// A participant that keeps settings in the registry's storage.
class ISettingsHandler : public virtual IInterface {
public:
  static constexpr QUuid Iid = IID_ISettingsHandler;

  // Reads the participant's settings from the storage.
  virtual void LoadSettings(TXmlFileStorage &storage) = 0;
  // Writes the participant's settings into the storage.
  virtual void SaveSettings(TXmlFileStorage &storage) = 0;
};

// Asks an object for ISettingsHandler; raises EIntfCastError ("Interface not supported")
// when it offers none, an empty reference included.
std::shared_ptr<ISettingsHandler> AsSettingsHandler(const TInterfaceRef &object);

// Whether two references lead to the same object, whichever interfaces they are.
bool SameObject(const IInterface *a, const IInterface *b);
