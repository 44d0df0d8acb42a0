  var encoder = new TextEncoder();
  function netstrings(texts, skip) {
    var parts = [], total = 0, argumentBytes = 0;
    var comma = encoder.encode(',');
    for (var k = 0; k < texts.length; k++) {
      var bytes = encoder.encode(texts[k]);
      if (k >= skip) argumentBytes += bytes.length;
      var head = encoder.encode(bytes.length + ':');
      parts.push(head, bytes, comma);
      total += head.length + bytes.length + 1;
    }
    if (argumentBytes > cap) return null;
    var body = new Uint8Array(total), offset = 0;
    for (var j = 0; j < parts.length; j++) {
      body.set(parts[j], offset);
      offset += parts[j].length;
    }
    return body;
  }
