#pragma once
// Records carry protocol units; pages and elements board units. The
// protocol box is the drawing context's axis rectangle of kind 2 (W × H);
// the y axis points the other way in protocol units. An unset component
// stays unset, an unset point or size converts to a fully unset value, z is
// always unset, and without a drawing context everything is unset.

#include <Common/xdata/geometry.h>
#include <Common/xdata/records.h>

namespace ProtocolUnits {

float ToWorldX(const float& x);
float ToWorldY(const float& y); // negated
float ToWorldHeight(const float& h);
PointOpt ToWorldPoint(const PointOpt& p);
SizeOpt ToWorldSize(const SizeOpt& s);

float ToProtocolX(const float& x);
float ToProtocolY(const float& y); // negated
float ToProtocolHeight(const float& h);
PointOpt ToProtocolPoint(const PointOpt& p);
SizeOpt ToProtocolSize(const SizeOpt& s);

// The record's positions, sizes and points in board units (a received
// record) or protocol units (a local action); record kinds without
// coordinates are left alone.
void RecordToWorld(IntermediateObjectBase& record);
void ActionToProtocol(IntermediateActionBase& action);

} // namespace ProtocolUnits
