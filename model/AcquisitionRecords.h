// Text records and projection helpers shared by the receiver set and the
// shot-point set: point lists ("afx= afz=", "asx= asz=") and reference
// polylines ("rfx= rfz=", "rsx= rsz=").
#pragma once

#include <vector>

#include "foundation/CString.h"
#include "model/Polygon.h"
#include "model/TextScan.h"

// Writes key and " x z" for every point, breaking the line after every 65
// characters so that continuation lines hold only numbers.
void WritePointRecord(CString& text, const char* key, const std::vector<CGeoPoint>& points);
// Reads a point record into points (emptied first): pairs up to the first
// text that is not a number. An empty text gives false; a text that does not
// begin with key leaves the list empty. A lone last x and the text after the
// numbers are dropped and noted.
bool ReadPointRecord(const CString& text, const char* key, std::vector<CGeoPoint>& points, CReadNotes* notes);

// A polyline of at least two vertices as a body record behind key, with every
// '=' written as '*' so that the reader joins its continuation lines. False,
// writing nothing, for a shorter polyline.
bool WritePolylineRecord(CString& text, const char* key, CPolygon& polyline);
// False, with the reason in why, for a record the body reader rejects; text
// it leaves unread is noted.
bool ReadPolylineRecord(const CString& text, CPolygon& polyline, CString* why, CReadNotes* notes);

// Distance projection starts at the polyline vertex at or before coordinate b
// (x when horizontal, z otherwise); when b falls inside a segment, that
// segment's first vertex is moved to b. Returns the start vertex.
int MoveStartVertex(CPolygon& polyline, double b, bool horizontal);
// Puts point j at arc length dist + j*step from vertex start; a point beyond
// the polyline keeps its coordinates. Returns the arc length after the last point.
double PlaceByDistance(const CPolygon& polyline, int start, double dist, double step,
                       std::vector<CGeoPoint>& points);
// Drops points onto the polyline: z from its depth at x (horizontal), or x from
// the place where it first goes deeper than z.
void ProjectAcross(const CPolygon& polyline, std::vector<CGeoPoint>& points, bool horizontal);
