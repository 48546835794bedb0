#include "Vosk_SDK_Interface.h"

// The destructors are defined here so that the interfaces' type information lives in this library alone and
// dynamic_cast works the same in every library that uses them.
IInterface::~IInterface() = default;
IPNode::~IPNode() = default;
IPDMIDStat::~IPDMIDStat() = default;
IPSection::~IPSection() = default;
IPDocument::~IPDocument() = default;
IPSoftLink::~IPSoftLink() = default;
IPDatabase::~IPDatabase() = default;

bool IIs(const IInterface* Intf, const TGUID& IID) {
  if (!Intf) return false;
  if (IID == IPNode::IID) return dynamic_cast<const IPNode*>(Intf) != nullptr;
  if (IID == IPSection::IID) return dynamic_cast<const IPSection*>(Intf) != nullptr;
  if (IID == IPDocument::IID) return dynamic_cast<const IPDocument*>(Intf) != nullptr;
  if (IID == IPSoftLink::IID) return dynamic_cast<const IPSoftLink*>(Intf) != nullptr;
  if (IID == IPDMIDStat::IID) return dynamic_cast<const IPDMIDStat*>(Intf) != nullptr;
  if (IID == IPDatabase::IID) return dynamic_cast<const IPDatabase*>(Intf) != nullptr;
  return false;
}
