# cmake -DSITE=DIR -DFILES=LIST -DTEMPLATE=FILE -P service-worker.cmake:
# writes DIR/service-worker.js from the template, to keep FILES (paths in
# DIR) and the page at DIR's address; its version is a digest of their
# contents, so that a changed site installs itself anew.
set(digests "")
set(names "'./'")
foreach(file IN LISTS FILES)
  file(SHA256 ${SITE}/${file} digest)
  string(APPEND digests "${file} ${digest}\n")
  string(APPEND names ", '${file}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 SITE_VERSION)
set(SITE_FILES ${names})
configure_file(${TEMPLATE} ${SITE}/service-worker.js @ONLY)
