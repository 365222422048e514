// Walking a tool's input schema: every property at any depth with the path to it, where the
// entries of a batch tool ("Arguments of edit_clip.") take the single tool's properties, and the
// arguments that set one property at such a path.
export const schemaTypes = (schema) => [].concat(schema?.type ?? []);

// The last named step of a path: the property's own key.
export const keyOf = (path) => [...path].reverse().find((step) => step !== '[]') ?? '';

// Calls visit(schema, path, parentKey) for the schema and every property below it.
export function walkSchema(schema, tools, visit, path = [], parentKey = '') {
  if (!schema || typeof schema !== 'object') return;
  const key = keyOf(path);
  visit(schema, path, parentKey);
  for (const [name, property] of Object.entries(schema.properties ?? {})) walkSchema(property, tools, visit, [...path, name], key);
  if (schema.items) {
    const single = /^Arguments of (\w+)\./.exec(schema.description ?? '')?.[1];
    let items = schema.items;
    if (single && items.additionalProperties === true) {
      // An entry names no project of its own: the batch's project holds for all.
      const { project, ...own } = tools.get(single).inputSchema.properties;
      items = { ...items, properties: { ...own, ...items.properties } };
    }
    walkSchema(items, tools, visit, [...path, '[]'], key);
  }
}

// The arguments that hold `value` at `path` ("[]" steps are one-entry lists).
export function argumentsAt(path, value) {
  if (path.length === 0) return value;
  const [head, ...rest] = path;
  return head === '[]' ? [argumentsAt(rest, value)] : { [head]: argumentsAt(rest, value) };
}

// The name a refusal gives the argument: "clips[0].start".
export const parameterName = (path) => path.map((step) => (step === '[]' ? '[0]' : `.${step}`)).join('').replace(/^\./, '');
