/* The vimox module's native half: each function is one call of libvimox, made without the
 * interpreter lock, its outputs turned into Python objects. What is friendlier to use (keyword
 * arguments, exceptions, named tuples, JSON to dicts) is in __init__.py. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <string.h>
#include <vimox.h>

/* Library texts are bytes; a path or a definition's text in them need not be UTF-8. They are
 * decoded as the file system's names are, so that nothing is lost. */
static PyObject *text(const char *s) {
  return PyUnicode_DecodeUTF8(s ? s : "", s ? (Py_ssize_t)strlen(s) : 0, "surrogateescape");
}

/* Releases what the library gave out and returns `result`, which may be NULL. */
static PyObject *done(PyObject *result, void *a, void *b) {
  vimox_free(a);
  vimox_free(b);
  return result;
}

/* A file name for the library: None, or bytes without a zero byte. The library takes names as C
 * texts, which end at the first zero: "a.jpg\0/etc/passwd" would name a.jpg, a file the caller
 * never named. Returns 0 with *out set, or -1 with an exception. */
static int path_arg(PyObject *object, const char *what, const char **out) {
  *out = NULL;
  if (object == Py_None) return 0;
  char *bytes;
  Py_ssize_t size;
  if (!PyBytes_Check(object)) {
    PyErr_Format(PyExc_TypeError, "%s must be bytes or None, not %.100s", what,
                 Py_TYPE(object)->tp_name);
    return -1;
  }
  if (PyBytes_AsStringAndSize(object, &bytes, &size) != 0) return -1;
  if ((size_t)size != strlen(bytes)) {
    PyErr_Format(PyExc_ValueError, "%s contains a zero byte", what);
    return -1;
  }
  *out = bytes;
  return 0;
}

/* Building a large result holds the interpreter lock for as long as it takes: every so many items
 * it is let go for a moment, so that a thread that has waited its switch interval gets its turn. */
static void let_others_run(size_t item) {
  if (item % 256 == 255) {
    Py_BEGIN_ALLOW_THREADS
    Py_END_ALLOW_THREADS
  }
}

static PyObject *memory_error(int32_t code) {
  if (code == VIMOX_ERROR_MEMORY) return PyErr_NoMemory();
  PyErr_Format(PyExc_RuntimeError, "vimox: library error %d", (int)code);
  return NULL;
}

PyDoc_STRVAR(compile_doc,
             "compile(definition, photo, photo_path, output) -> (code, frame, messages)\n\n"
             "definition and photo are bytes-like (photo may be None); photo_path and output\n"
             "are file names as bytes or None. frame is None unless code is 0 and output None.");

static PyObject *compile(PyObject *self, PyObject *args) {
  (void)self;
  Py_buffer definition, photo = {0};
  PyObject *photo_object, *path_object, *output_object;
  if (!PyArg_ParseTuple(args, "y*OOO", &definition, &photo_object, &path_object, &output_object))
    return NULL;
  const char *path, *output;
  if (path_arg(path_object, "photo_path", &path) != 0) goto fail;
  if (path_arg(output_object, "output", &output) != 0) goto fail;
  if (photo_object != Py_None && PyObject_GetBuffer(photo_object, &photo, PyBUF_SIMPLE) != 0)
    goto fail;

  vimox_compile_options given = VIMOX_COMPILE_OPTIONS_INIT;
  given.photo_bytes = photo.buf;
  given.photo_size = (size_t)photo.len;
  given.photo_path = path;
  unsigned char *frame = NULL;
  size_t frame_size = 0;
  char *messages = NULL;
  int32_t code;
  Py_BEGIN_ALLOW_THREADS
  if (output)
    code = vimox_compile_to_file(definition.buf, (size_t)definition.len, &given, output, &messages);
  else
    code = vimox_compile(definition.buf, (size_t)definition.len, &given, &frame, &frame_size,
                         &messages);
  Py_END_ALLOW_THREADS
  if (photo.obj) PyBuffer_Release(&photo);
  PyBuffer_Release(&definition);
  if (code <= VIMOX_ERROR_ARGUMENT && code >= VIMOX_ERROR_INTERNAL)
    return done(memory_error(code), frame, messages);
  PyObject *frame_object = frame ? PyBytes_FromStringAndSize((const char *)frame, (Py_ssize_t)frame_size)
                                 : Py_NewRef(Py_None);
  PyObject *result = frame_object ? Py_BuildValue("iNN", (int)code, frame_object, text(messages)) : NULL;
  return done(result, frame, messages);

fail:
  PyBuffer_Release(&definition);
  return NULL;
}

PyDoc_STRVAR(check_doc,
             "check(definition) -> (code, [(severity, line, column, kind, message), ...])");

static PyObject *check(PyObject *self, PyObject *args) {
  (void)self;
  Py_buffer definition;
  if (!PyArg_ParseTuple(args, "y*", &definition)) return NULL;
  vimox_check_result *r = NULL;
  int32_t status;
  Py_BEGIN_ALLOW_THREADS
  status = vimox_check(definition.buf, (size_t)definition.len, &r);
  Py_END_ALLOW_THREADS
  PyBuffer_Release(&definition);
  if (status != VIMOX_OK) return memory_error(status);

  size_t count = vimox_check_count(r);
  PyObject *list = PyList_New((Py_ssize_t)count);
  for (size_t i = 0; list && i < count; ++i) {
    let_others_run(i);
    vimox_diagnostic d = VIMOX_DIAGNOSTIC_INIT;
    vimox_check_diagnostic(r, i, &d);
    PyObject *item = Py_BuildValue("NiiNN", text(d.severity), (int)d.line, (int)d.column,
                                   text(d.kind), text(d.message));
    if (!item) Py_CLEAR(list);
    else PyList_SET_ITEM(list, (Py_ssize_t)i, item);
  }
  PyObject *result = list ? Py_BuildValue("iN", (int)vimox_check_result_code(r), list) : NULL;
  vimox_check_free(r);
  return result;
}

PyDoc_STRVAR(decode_doc, "decode(frame) -> (status, json)");

static PyObject *decode(PyObject *self, PyObject *args) {
  (void)self;
  Py_buffer frame;
  if (!PyArg_ParseTuple(args, "y*", &frame)) return NULL;
  char *json = NULL;
  int32_t status;
  Py_BEGIN_ALLOW_THREADS
  status = vimox_decode(frame.buf, (size_t)frame.len, &json);
  Py_END_ALLOW_THREADS
  PyBuffer_Release(&frame);
  if (status != VIMOX_OK && status != VIMOX_ERROR_DAMAGED)
    return done(memory_error(status), json, NULL);
  return done(Py_BuildValue("iN", (int)status, text(json)), json, NULL);
}

PyDoc_STRVAR(to_xml_doc, "to_xml(frame) -> (status, xml, notes)");

static PyObject *to_xml(PyObject *self, PyObject *args) {
  (void)self;
  Py_buffer frame;
  if (!PyArg_ParseTuple(args, "y*", &frame)) return NULL;
  char *xml = NULL, *notes = NULL;
  int32_t status;
  Py_BEGIN_ALLOW_THREADS
  status = vimox_to_xml(frame.buf, (size_t)frame.len, &xml, &notes);
  Py_END_ALLOW_THREADS
  PyBuffer_Release(&frame);
  if (status != VIMOX_OK && status != VIMOX_ERROR_DAMAGED)
    return done(memory_error(status), xml, notes);
  return done(Py_BuildValue("iNN", (int)status, text(xml), text(notes)), xml, notes);
}

PyDoc_STRVAR(photo_doc, "photo(frame) -> (status, bytes or None)");

static PyObject *photo(PyObject *self, PyObject *args) {
  (void)self;
  Py_buffer frame;
  if (!PyArg_ParseTuple(args, "y*", &frame)) return NULL;
  unsigned char *bytes = NULL;
  size_t size = 0;
  int32_t status;
  Py_BEGIN_ALLOW_THREADS
  status = vimox_photo_bytes(frame.buf, (size_t)frame.len, &bytes, &size);
  Py_END_ALLOW_THREADS
  PyBuffer_Release(&frame);
  if (status != VIMOX_OK && status != VIMOX_ERROR_DAMAGED)
    return done(memory_error(status), bytes, NULL);
  PyObject *object = bytes ? PyBytes_FromStringAndSize((const char *)bytes, (Py_ssize_t)size)
                           : Py_NewRef(Py_None);
  return done(object ? Py_BuildValue("iN", (int)status, object) : NULL, bytes, NULL);
}

PyDoc_STRVAR(schema_doc, "schema() -> json");

static PyObject *schema(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  char *json = NULL;
  int32_t status = vimox_schema(&json);
  if (status != VIMOX_OK) return memory_error(status);
  return done(text(json), json, NULL);
}

static PyObject *version(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  return PyUnicode_FromString(vimox_version());
}

static PyMethodDef methods[] = {
    {"compile", compile, METH_VARARGS, compile_doc},
    {"check", check, METH_VARARGS, check_doc},
    {"decode", decode, METH_VARARGS, decode_doc},
    {"to_xml", to_xml, METH_VARARGS, to_xml_doc},
    {"photo", photo, METH_VARARGS, photo_doc},
    {"schema", schema, METH_NOARGS, schema_doc},
    {"version", version, METH_NOARGS, "version() -> the library's version"},
    {NULL, NULL, 0, NULL},
};

static PyModuleDef_Slot slots[] = {
#if PY_VERSION_HEX >= 0x030C0000
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
#endif
    {0, NULL},
};

static struct PyModuleDef module = {
    PyModuleDef_HEAD_INIT, "vimox._vimox", "libvimox, one call per function; see vimox.", 0,
    methods, slots, NULL, NULL, NULL,
};

PyMODINIT_FUNC PyInit__vimox(void) { return PyModuleDef_Init(&module); }
