// The 3D object: a V3D body as a blob record. It goes in from a Wavefront
// OBJ or a raw .v3d/.bin body and comes out as an OBJ with whole-number
// coordinates, or as the raw body when an OBJ cannot say every byte.
#include <cstdio>

#include "engine3d/zel3De.h"
#include "tools/tavikres/ResCodec.h"
#include "tools/tavikres/ResImage.h"
#include "tools/tavikres/ResObject.h"

namespace tavik {

namespace {

class ObjectCodecImpl final : public RecordCodec {
 public:
  SlotName Slot(const CatalogueEntry&) const override { return {SlotKind::Object, 0}; }

  std::vector<uint8_t> Pack(const CatalogueEntry& entry, const ManifestLine& line,
                            std::vector<std::string>& notes) const override {
    if (HasExtension(line, {".bin", ".v3d"})) return BlobRecord(entry, line, ReadFileBytes(line.Path));
    const auto scale = line.Options.find("scale");
    const V3DMesh mesh =
        ReadObjFile(line.Path, scale == line.Options.end() ? std::string() : scale->second, notes);
    return BlobRecord(entry, line, EncodeV3DBody(mesh));
  }

  std::string Describe(const WalkedRecord& record) const override {
    std::string details = DescribeBlob(record);
    if (record.Whole() && !ValidateV3DBody(record.Payload())) {
      bool exact = false;
      const V3DMesh mesh = DecodeV3DBody(record.Payload(), &exact);
      details += ", " + std::to_string(mesh.Vertices.size()) + " vertices, " + std::to_string(mesh.Faces.size()) +
                 " faces";
      if (!exact) details += " (and bytes after the faces)";
      details += ", xz-radius " + std::to_string(MeasureDepthReach(mesh).MaxRadius) + " at half scale";
    }
    return details;
  }

  // The loader takes any mesh whose faces name its vertices; the scene
  // needs it to stay inside the depth window as it turns.
  std::optional<ArchiveBreak> Check(const WalkedRecord& record) const override {
    const DepthReach reach = MeasureDepthReach(DecodeV3DBody(record.Payload()));
    if (reach.Inside) return std::nullopt;
    char angle[32];
    std::snprintf(angle, sizeof angle, "%d.%02d", reach.Angle / 100, reach.Angle % 100);
    return ArchiveBreak{true, "vertex " + std::to_string(reach.Vertex) + " reaches depth " +
                                  std::to_string(reach.Depth) + " at " + angle +
                                  " degrees (drawn at half scale, faces outside depth " + std::to_string(kDepthNear) + ".." +
                                  std::to_string(kDepthFar) + " are dropped)"};
  }

  std::string Needs(const CatalogueEntry&) const override {
    return "every vertex a face names inside depth " + std::to_string(kDepthNear) + ".." +
           std::to_string(kDepthFar) + " at every angle of the turn, drawn at half scale";
  }

  UnpackedFile Unpack(const WalkedRecord& record, const std::filesystem::path& folder) const override {
    const auto body = record.Payload();
    bool exact = false;
    std::optional<V3DMesh> mesh;
    if (!ValidateV3DBody(body)) mesh = DecodeV3DBody(body, &exact);
    // An OBJ says only vertices and faces; an empty mesh or extra bytes
    // after the faces stay as the raw body.
    if (mesh && exact && !mesh->Vertices.empty() && !mesh->Faces.empty()) {
      WriteFileText(folder / "object.obj", WriteObjText(*mesh, "object"));
      return {"object.obj", " scale=1" + TagOption(record)};
    }
    WriteFileBytes(folder / "object.v3d", body);
    return {"object.v3d", TagOption(record)};
  }
};

}  // namespace

const RecordCodec& ObjectCodec() {
  static const ObjectCodecImpl codec;
  return codec;
}

}  // namespace tavik
