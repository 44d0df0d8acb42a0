// The operation that runs a Pass.
#include "render/pass.h"

#include <glib.h>

namespace vmx::render {
namespace {

using vips::VImage;

struct PassOperation {
  VipsOperation parent_instance;
  VipsImage* in;
  VipsImage* out;
  const Pass* pass;  // owned by the output image, which is the last to need it
};
struct PassOperationClass {
  VipsOperationClass parent_class;
};

G_DEFINE_TYPE(PassOperation, pass_operation, VIPS_TYPE_OPERATION)

int pass_generate(VipsRegion* out, void* seq, void*, void* a, gboolean*) {
  auto* in = static_cast<VipsRegion*>(seq);
  const auto* pass = static_cast<const Pass*>(a);
  const VipsRect& r = out->valid;
  const int m = pass->margin();
  // The input is embedded by the margin: output (x, y) reads input (x .. x + 2m, y .. y + 2m).
  VipsRect need{r.left, r.top, r.width + 2 * m, r.height + 2 * m};
  if (!pass->proceed() || vips_region_prepare(in, &need) || !pass->proceed()) return -1;
  pass->run(in, out);
  return 0;
}

int pass_build(VipsObject* object) {
  auto* self = reinterpret_cast<PassOperation*>(object);
  if (VIPS_OBJECT_CLASS(pass_operation_parent_class)->build(object)) return -1;
  if (vips_check_uncoded("vmx_pass", self->in) ||
      (self->pass->bytes_only() && vips_check_format("vmx_pass", self->in, VIPS_FORMAT_UCHAR)))
    return -1;
  const int m = self->pass->margin(), w = self->in->Xsize, h = self->in->Ysize;
  auto** local = reinterpret_cast<VipsImage**>(vips_object_local_array(object, 1));
  if (vips_embed(self->in, &local[0], m, m, w + 2 * m, h + 2 * m, "extend", VIPS_EXTEND_COPY, nullptr))
    return -1;
  g_object_set(object, "out", vips_image_new(), nullptr);
  if (vips_image_pipelinev(self->out, m > 0 ? VIPS_DEMAND_STYLE_SMALLTILE : VIPS_DEMAND_STYLE_THINSTRIP,
                           local[0], nullptr))
    return -1;
  self->out->Xsize = w;
  self->out->Ysize = h;
  return vips_image_generate(self->out, vips_start_one, pass_generate, vips_stop_one, local[0],
                             const_cast<Pass*>(self->pass));
}

void pass_operation_class_init(PassOperationClass* klass) {
  GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
  VipsObjectClass* object_class = VIPS_OBJECT_CLASS(klass);
  gobject_class->set_property = vips_object_set_property;
  gobject_class->get_property = vips_object_get_property;
  object_class->nickname = "vmx_pass";
  object_class->description = "a pass of the renderer's own over pixels";
  object_class->build = pass_build;
  // Never taken from the library's cache: a pass is known by its address alone, which a later
  // pass may be given once this one is gone.
  VIPS_OPERATION_CLASS(klass)->flags = VIPS_OPERATION_NOCACHE;
  VIPS_ARG_IMAGE(klass, "in", 1, "Input", "Input image", VIPS_ARGUMENT_REQUIRED_INPUT,
                 G_STRUCT_OFFSET(PassOperation, in));
  VIPS_ARG_IMAGE(klass, "out", 2, "Output", "Output image", VIPS_ARGUMENT_REQUIRED_OUTPUT,
                 G_STRUCT_OFFSET(PassOperation, out));
  VIPS_ARG_POINTER(klass, "pass", 3, "Pass", "What the pass does", VIPS_ARGUMENT_REQUIRED_INPUT,
                   G_STRUCT_OFFSET(PassOperation, pass));
}

void pass_operation_init(PassOperation*) {}

}  // namespace

VImage run_pass(const VImage& in, std::unique_ptr<const Pass> pass) {
  pass_operation_get_type();  // registers the operation, once
  VImage in8 = pass->bytes_only() ? in.cast(VIPS_FORMAT_UCHAR) : in;
  VipsImage* made = nullptr;
  // Through the C call: the C++ options have no way to hand over a pointer.
  if (vips_call("vmx_pass", in8.get_image(), &made, static_cast<gpointer>(const_cast<Pass*>(pass.get())),
                nullptr))
    throw vips::VError();
  g_object_set_data_full(G_OBJECT(made), "vmx-pass", const_cast<Pass*>(pass.release()),
                         [](gpointer p) { delete static_cast<const Pass*>(p); });
  return VImage(made);
}

}  // namespace vmx::render
