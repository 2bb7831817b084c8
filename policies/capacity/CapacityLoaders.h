// Capacity policy objects from the records of the volume policy file. New ones become children of `parent`.
#pragma once

#include "framework/QzObject.h"
#include "platform/Xml.h"

namespace qz {

// At start-up, for every record whose volume is present. An exception ends the walk.
void CreateTolmCapmonObjects(const CQzObject& parent, const XmlDocument& document);

// On arrival, under the policy lock: for a volume without an object, and for one with. Neither throws.
void CreateCapmonObjectsFromXML(const CQzObject& parent, const XmlDocument& document, const WideString& guid);
void UpdDOMCapmonObjects(const CQzObject& policy, const WideString& guid);

}  // namespace qz
